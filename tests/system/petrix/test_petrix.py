"""Stations and columns, stored and live."""

import pytest

from sim.basics import new_secret, wait_for
from sim.gateway import http
from sim.network import Company
from sim.petrix import Petrix
from support import includes

A92 = {"id": "a92", "name": "АИ-92", "grade": "petrol", "price": 5000}


@pytest.fixture
def petrix(gateway, company, station):
    partner = Petrix(gateway, company)
    station.detailed_keys.add(partner.apikey)
    return partner


def error(answer):
    return answer.status_code, answer.json()["error"]["code"], answer.json()["error"]["message"]


def test_what_is_not_provided_says_so(petrix, station):
    assert petrix.get("/version").json() == petrix.get("/health").json() == {"apiVersion": "0.2.4"}
    assert "Платежи PETRIX (ВЕЛТОРА)" in petrix.get("").text and petrix.get("/ping/l3").status_code == 200
    gets = "/balance /prices /prices/fwd_request /prices/cb_request /callback /health/upstream /order /orders/A-1".split()
    posts = "/orders /order/refusal /order/cb/volume /order/cb/message /order/cb/complete /orders/cb/cancel".split()
    for answer in [petrix.get(path) for path in gets] + [http("POST", petrix.mount + path) for path in posts]:
        assert error(answer) == (501, "notImplemented", "Данный сервис не поддерживается"), answer.url
    assert http("POST", petrix.mount + "/balance").status_code == 404


def test_the_list_covers_the_company_tree(petrix, station, company, database):
    bare = company.add_subsidiary().add_station(postpay=True, postpay_only=True)
    Company(database).add_station()
    database.run("DELETE FROM station_prices WHERE station_uid = %s", bare.uid)
    database.run("UPDATE stations SET title = NULL WHERE uid = %s", bare.uid)
    database.run("""UPDATE station_config SET is_postpay = trk = 1, temp_blocked = trk = 2
                    WHERE station_uid = %s AND prod_uid IN (SELECT uid FROM products WHERE prodcod = 95)""", station.record.uid)

    first, second = petrix.get("/stations", includeColumns="no").json()["stations"]
    assert first == {"id": str(station.number), "brand": company.name, "name": f"АЗС {station.number}", "lat": 56.86,
                     "lon": 35.92, "address": f"Тверь, Лесная ул., {station.number}", "offline": False, "automatic": False,
                     "prepaid": True, "postpaid": False, "insertThenPay": False, "reference": False}
    includes(second, name=f"АЗС N{bare.number}", offline=True, reference=True, prepaid=False, postpaid=True)

    first, second = petrix.get("/stations", includeColumns="yes", includeProducts=1).json()["stations"]
    assert first["products"][0] == A92 and [product["price"] for product in first["products"]] == [5000, 5235, 6410]
    assert [(c["id"], c["status"], c["postpaid"], c["productIds"]) for c in first["columns"]] == [
        ("1", "ready", True, ["a92", "a95"]), ("2", "offline", False, ["a95", "diesel"])]
    includes(second, columns=[], products=[])
    assert not station.calls


def test_refusals_of_keys_and_numbers(petrix, station, database, gateway):
    details, column = f"/stations/{station.number}", f"/stations/{station.number}/columns/1"
    foreign = Company(database).add_station()
    for path, key, expected in [
        *[(path, "", (401, "notAuthorized", "Не задан ключ авторизации запроса")) for path in ("/stations", details, column)],
        *[(path, new_secret(), (401, "notAuthorized", "Не верно указаны данные авторизации")) for path in ("/stations", column)],
        (details, new_secret(), (401, "notAuthorized", "Не верно указан ключ авторизации запроса")),
        ("/stations", Petrix(gateway, Company(database)).apikey, (404, "notFound", "Данные отсутствуют")),
        ("/stations/99999999999", None, (400, "requestMalformed", "Значение идентификатора АЗС указано не верно")),
        (f"{details}/columns/0", None, (400, "requestMalformed", "Значение номера ТРК указано не верно")),
        (f"/stations/{foreign.number}", None, (404, "notFound", "Данные по АЗС не найдены")),
        (f"/stations/{foreign.number}/columns/1", None, (404, "notFound", "Данные отсутствуют")),
        (f"/stations/0{station.number}", None, (404, "notFound", "Не удалось получить данные по АЗС")),
        (f"{details}/columns/9", None, (404, "notFound", "Отсутствуют данные по ТРК АЗС")),
    ]:
        assert error(petrix.get(path, key)) == expected, path

    for switch in ("key_enabled", "enabled"):
        database.run(f"UPDATE contracts SET {switch} = false WHERE uid = %s", petrix.contract.uid)
        assert {error(petrix.get(path)) for path in ("/stations", details, column)} == {
            (501, "notImplemented", "Обслуживание договора отключено")}, switch
        database.run(f"UPDATE contracts SET {switch} = true WHERE uid = %s", petrix.contract.uid)


def test_details_and_column_show_the_live_state(petrix, station):
    station.prices[92], station.locked = 49.9, {2}
    details = petrix.get(f"/stations/{station.number}").json()
    includes(details, offline=False, reference=False)
    assert details["products"][0] == {**A92, "price": 4990}
    assert [(column["number"], column["status"]) for column in details["columns"]] == [(1, "ready"), (2, "offline")]

    one = petrix.get(f"/stations/{station.number}/columns/1").json()
    assert one["columns"] == [{"id": "1", "number": 1, "status": "ready", "prepaid": True, "postpaid": False, "productIds": ["a92", "a95"]}]
    assert one["products"] == [{"id": "a92", "name": "АИ-92", "price": 4990}, {"id": "a95", "name": "АИ-95", "price": 5235}]
    assert [call.query["columnId"] for call in station.calls] == ["_ALL_", "1"]


@pytest.mark.parametrize("suffix, order_id", [("", {}), ("/columns/1", {"postpaidId": ""})])
def test_only_what_both_sides_know_is_merged(petrix, station, suffix, order_id):
    station.reply("/ping", 201, {"postpaid": True, "products": {"92": {}, "7": {"price": 1}}, "columns": [
        {"id": 3, "productIds": [92.7, 95, 7, "92", None], "postpaidOrder": {"product": {"code": 92}, "volume": 5, "cost": 250}},
        {"id": 1, "number": 4, "status": "busy", "postpaidOrder": {"product": {"code": 7}}}, {}, 5]}, times=1)
    station.reply("/ping", 200, b"null")
    merged = petrix.get(f"/stations/{station.number}{suffix}").json()
    assert [(product["id"], product["price"]) for product in merged["products"]] == [("a92", 5000)]
    assert merged["columns"] == [
        {"id": "3", "number": 3, "status": "offline", "prepaid": True, "postpaid": True, "productIds": ["a92"],
         "postpaidOrder": {"product": {"id": "a92", "name": "АИ-92", "price": 5000}, "volume": 5, "cost": 250, **order_id}},
        {"id": "4", "number": 4, "status": "busy", "prepaid": True, "postpaid": True, "productIds": []}]
    includes(petrix.get(f"/stations/{station.number}{suffix}").json(), offline=False, products=[], columns=[])


@pytest.mark.parametrize("status, body, column_status, code, message", [
    (407, b"", 401, "notAuthorized", "Ошибка получения состояния АЗС"),
    (429, b"", 429, "rateLimitExceeded", "Ошибка получения состояния АЗС"),
    (503, b"", 503, "requestMalformed", "Ошибка получения состояния АЗС"),
    (202, b"{}", 500, "internal", "Ошибка получения состояния АЗС"),
    (200, b"", 500, "internal", "Ошибка в данных состояния АЗС"),
    (200, {"columns": {}}, 500, "internal", "Ошибка в данных состояния АЗС"),
])
def test_a_station_that_is_of_no_help(petrix, station, status, body, column_status, code, message):
    station.record.configure(host=None, nodeapikey=None)  # That makes the stored station a "reference".
    station.reply("/ping", status, body)
    cached = petrix.get(f"/stations/{station.number}").json()
    includes(cached, offline=True, reference=status != 200)
    assert cached["products"][0] == A92
    assert cached["columns"][0] == {"id": "1", "number": 1, "status": "offline", "productIds": ["a92", "a95"]}
    assert error(petrix.get(f"/stations/{station.number}/columns/1")) == (column_status, code, message)


def test_a_disabled_station_is_not_asked(petrix, station, database):
    database.run("UPDATE station_links SET active = false WHERE station_uid = %s", station.record.uid)
    includes(petrix.get(f"/stations/{station.number}").json(), offline=True, reference=True)
    assert error(petrix.get(f"/stations/{station.number}/columns/1")) == (403, "internal", "АЗС отключена от платежной системы")
    assert petrix.get("/ping", apikey=petrix.apikey, stationId=station.number).status_code == 405
    assert not station.calls


@pytest.mark.parametrize("body, text, content_type", [
    ({}, "{}", "application/json"), ([1], "", "text/html; charset=utf-8"), (b"", "", "text/html; charset=utf-8")])
def test_pump_status_for_all_pumps(petrix, station, body, text, content_type):
    station.reply("/ping", 201, body)
    answer = petrix.get("/ping", apikey=petrix.apikey, stationId=station.number)
    assert (answer.status_code, answer.text, answer.headers["Content-Type"]) == (201, text, content_type)


def test_a_station_url_of_slashes_and_blanks(petrix, station, log):
    station.record.configure(url="/ ")
    pumps = petrix.get("/ping", apikey=petrix.apikey, stationId=station.number)
    assert (pumps.status_code, pumps.text) == (500, "")
    assert error(petrix.get(f"/stations/{station.number}/columns/1")) == (500, "internal", "Ошибка получения состояния АЗС")
    assert "Ошибка получения данных с АЗС : Ошибка получения состояния АЗС :[HTTP/500]" in log.text
    for sender in ("ping", "stations"):
        assert f"error [tvgate/PETRIX/{sender}/forward] Ошибка выполнения  перенаправления запроса" in log.text
    # The details refuse such a station themselves, and answer what is stored.
    includes(petrix.get(f"/stations/{station.number}").json(), offline=True, reference=True)
    assert "Не указан URL АЗС для перенаправления запроса :[HTTP/404]" in log.text
    assert not station.calls


def test_a_pump_question_is_logged_step_by_step(petrix, station, log):
    assert petrix.get("/ping", apikey=petrix.apikey, stationId=station.number, columnId=1).status_code == 200
    log.wait_for("Передача данных ответа текущего статуса ТРК")
    steps = ["Принят запрос запрос на проверку доступности ТРК на АЗС",
             "Запрос успешно принят для перенаправления на АЗС:[HTTP/200]",
             f"Перенаправление запроса на проверку доступности ТРК АЗС='{station.number}'",
             f"Получен ответ на проверку доступности ТРК АЗС='{station.number}' ТРК='1' :[HTTP/200]",
             f"Передача данных ответа текущего статуса ТРК АЗС='{station.number}' ТРК='1' :[HTTP/200]"]
    assert [line for line in log.text.splitlines() if " info [tvgate/PETRIX/ping] " in line] == [
        line for step in steps for line in log.text.splitlines() if f"] {step} (" in line]


def test_pump_status_cannot_lock(petrix, station):
    station.detailed_keys.clear()
    answer = petrix.get("/ping", apikey=petrix.apikey, stationId=station.number, columnId=1, __lock="setLock")
    assert answer.json() == {"HTTP": 200, "Status": "Free"} and not station.locked
    assert petrix.get("/ping", stationId=station.number).status_code == 401


def test_configuration_requests_and_the_push_that_follows(petrix, station, gateway):
    asked = {"apikey": petrix.apikey, "stationId": station.number}
    station.record.configure(config_send_attempts=0)
    station.pumps = {7: [92]}
    assert petrix.get("/stations/fwd_request", **asked).json() == [station.configuration()]
    assert petrix.get("/stations/cb_request", **asked).status_code == 200

    def columns():
        return [column["id"] for column in petrix.get("/stations", includeColumns=1).json()["stations"][0]["columns"]]

    wait_for(lambda: columns() == ["7"], "the pushed pump")
    station.pumps = {8: [92]}
    assert station.report("PETRIX", "/callback/station", station.configuration(), {"key": gateway.node_key}) == 200
    wait_for(lambda: columns() == ["8"], "the pump that was pushed as an object")

    station.drop("/station/config")
    unreachable = petrix.get("/stations/fwd_request", **asked)
    assert (unreachable.status_code, unreachable.json()) == (500, {})
    assert petrix.get("/stations/fwd_request").json() == []
    assert petrix.get("/stations/cb_request").json() == {"err": 401, "msg": "Ошибка авторизации"}
