"""Orders and stations as the console shows and corrects them."""

import json

import pytest

from sim.norvata import Norvata
from support import includes


@pytest.fixture
def norvata(start, gateway, company):
    return start(Norvata(gateway, company))


@pytest.fixture
def service(database, norvata):
    return database.value("SELECT id FROM tvon_types WHERE api = 'NORVATA'")


@pytest.fixture
def form(company, station, service):
    return {"_id": f"M-{station.number}", "id_tvon": service, "company": company.path, "status": "Completed",
            "payname": "Наличные", "prodname": "АИ-92", "prodcode": 92, "paycode": 1, "station": str(station.number),
            "price": 50, "timebeg": "2024-05-06T07:08:09Z", "trk": 1}


def test_partner_orders_are_paged_sorted_and_filtered(user, norvata, station):
    for count, (name, members) in enumerate([("a", {"Litre": 3}), ("b", {"Litre": 1}),
                                             ("o'c", {"Litre": 2, "ColumnId": 2, "FuelMarka": "a95", "PriceFuel": 52.35})], 1):
        norvata.order(station, name, **members)
        norvata.notice("completed", count)

    def page(**members):
        return user.post("/order", {"filters[station]": [station.number], **members}).json()["data"]

    def listed(members):
        return [row["_id"] for row in page(**members)["rows"]]

    assert listed({}) == ["o'c", "b", "a"] == listed({"sort[field]": "no_such_column"})
    assert listed({"sort[field]": "ordervol", "sort[order]": "no"}) == ["b", "o'c", "a"]
    assert listed({"filters[trk]": [2]}) == listed({"filters[prodname]": ["АИ-95"]}) == listed({"filters[search]": "O'"}) == ["o'c"]
    assert listed({"filters[status]": ["Expire"]}) == listed({"interval[endtime]": "2020-01-01"}) == []
    last = page(limit=2, page=2)
    assert last["total"] == 3 and "token" not in last["rows"][0]
    includes(last["rows"][0], _id="a", api="NORVATA", status="Completed", volume=3)
    assert user.post("/systypes/order/filters", {"filters": {"station": station.number}}).json()["data"] == {
        "status": ["Completed"], "prodname": ["АИ-92", "АИ-95"], "payname": ["Безналичная оплата"], "trk": [1, 2],
        "station": [station.number]}


def test_stations(user, company):
    first, second = company.add_station(nodekey="hidden"), company.add_station()
    listed = user.get("/azs/list", {"filters[path]": company.path, "sort[field]": "station", "limit": 1}).json()["data"]
    assert (listed["total"], [row["uid"] for row in listed["rows"]]) == (2, [second.uid])
    details = user.post("/azs", {"station_uid": first.uid})
    includes(details.json()["data"]["pumps"][0], trk=1, prodname="АИ-92", price=50)
    assert "hidden" not in details.text
    assert (user.post("/azs", {"station_uid": "none"}).json(), user.post("/azs", {}).status_code) == ({"data": []}, 404)
    assert user.post("/systypes/azs/filters", {"filters": {"path": [company.path]}}).json()["data"] == {
        "path": [company.path], "station": [first.number, second.number]}


@pytest.mark.parametrize("given, values", [
    (None, None), ("null", [None]), ('"x"', ["x"]), ('""', [""]), ("7", ["7"]), ("1.50", ["1.50"]), ("true", ["true"]),
    ('{"a": 1}', ['{"a": 1}']), ("[]", None), ('[""]', [""]), ('["a", "b", "a"]', ["a", "b", "a"]),
    ('[1, "2", null, true]', ["1", "2", None, "true"]), ('[[1, 2], {"a": "b"}]', ["[1, 2]", '{"a": "b"}'])])
def test_a_filter_is_one_value_or_an_array_of_them(database, given, values):
    assert database.value("SELECT tvon.filter_values(%s::jsonb)", given) == values


def rows_read(plan):
    return plan.get("Actual Rows", 0) * plan.get("Actual Loops", 1) + sum(rows_read(part) for part in plan.get("Plans", []))


@pytest.mark.parametrize("function", ["get_azs_list", "get_azs_filters", "get_order_list3", "get_order_filters"])
def test_a_filter_list_is_read_once_however_many_rows_it_filters(database, company, function):
    for _ in range(10):
        company.add_station()
    database.run("INSERT INTO orders (contract_uid, orderid, id_tvon, station_uid, station_status)"
                 " SELECT c.uid, gen_random_uuid(), c.id_tvon, s.uid, 5 FROM contracts c, stations s"
                 " WHERE c.uid = %s AND s.company_uid = c.company_uid", company.add_contract("NORVATA").uid)
    entries = 2000
    request = {"filters": {"path": [company.path] + ["x"] * entries, "station": list(range(entries)),
                           "status": ["x"] * entries, "trk": list(range(entries))}}
    with database.connect() as connection:
        notices = []
        connection.add_notice_handler(lambda notice: notices.append(notice.message_primary))
        connection.execute("LOAD 'auto_explain'")
        for setting in ["auto_explain.log_min_duration = 0", "auto_explain.log_analyze = on",
                        "auto_explain.log_nested_statements = on", "auto_explain.log_format = json",
                        "client_min_messages = log"]:
            connection.execute(f"SET {setting}")
        connection.execute(f"SELECT {function}(%s::json)", [json.dumps(request)])
    # Each list is taken apart once, and each of its entries read once more to be looked up.
    read = sum(rows_read(json.loads(text[text.index("{"):])["Plan"]) for text in notices if "{" in text)
    assert entries < read <= 2 * 4 * entries + 100
    # Nor is a list a constant of a plan, which the planner would weigh entry by entry.
    assert sum(text.count("x,") for text in notices) < 100


@pytest.mark.parametrize("amounts, litres, total", [
    ({"summa": 410}, 8.2, 410), ({"ordervol": 20, "price": 52.35}, 20, 1047), ({"ordervol": 12.345}, 12.345, 617.25)])
def test_an_order_is_entered_once(user, norvata, form, amounts, litres, total):
    assert user.post("/order/create", {**form, **amounts}).json() == {"msg": "Заказ создан"}
    includes(norvata.contract.order(form["_id"]), Litre=litres, OrderSumma=total, OrderStatusName="Completed",
             OrderTypeName="money" if "summa" in amounts else "liters", DateRegister="2024-05-06T07:08:09.000Z")
    assert user.post("/order/create", {**form, **amounts}).json()["errmsg"] == "Заказ уже зарегистрирован"


def test_an_order_that_does_not_add_up_is_refused(user, norvata, form):
    wrong_sum = (400, "Неверно указана стоимость в заказе")
    for members, expected in [
        ({"_id": "", "price": 0}, (500, "Не указан id заказа")), ({"price": 0}, (500, "Не указан price  заказа")),
        ({"summa": -5}, (500, "Не указан ordervol или summa заказа")), ({"summa": 500, "price": 50.5}, wrong_sum),
        ({"summa": 499, "ordervol": 10}, wrong_sum), ({"ordervol": 1e6}, wrong_sum), ({"summa": 1e300, "price": 1e-300}, wrong_sum),
    ]:
        answer = user.post("/order/create", {**form, **members})
        assert (answer.status_code, answer.json()["msg"]) == expected
    assert not norvata.contract.order(form["_id"])


def test_a_correction_may_reopen_an_order_but_must_name_exactly_one(user, norvata, company, database, form, service):
    user.post("/order/create", {**form, "summa": 500})
    named = {"_id": form["_id"], "id_tvon": service}
    assert user.post("/order/update", {**named, "status": "Fueling", "volume": 4, "_comment": "ошибка"}).json() == {"msg": "Данные обновлены"}
    includes(norvata.contract.order(form["_id"]), StationStatusName="Fueling", OrderStatusName="OrderCreated", vol=4, Reason="ошибка", trk=1)

    assert user.post("/order/update", {**named, "status": "Lost"}).json() == {"err": 400, "msg": "Неизвестный статус заказа"}
    assert [user.post("/order/update", body).status_code for body in ({**named, "_id": "none"}, {"_id": "1"})] == [404, 500]
    database.run("SELECT order_create(%s, NULL)", {"orderid": form["_id"], "contract_uid": company.add_contract("NORVATA").uid})
    assert user.post("/order/update", {**named, "volume": 9}).status_code == 400
    assert norvata.contract.order(form["_id"])["vol"] == 4
