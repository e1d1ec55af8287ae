"""A goods order from its reservation to its end."""

import pytest

from sim.goods_station import GoodsStation
from sim.network import Company
from sim.nvgoods import NvGoods, open_shop
from sim.peer import Reply
from support import includes, make_fail

NO_JSON = (500, "Ошибка в обработке полученных данных с АЗС")


def test_an_order_is_reserved_confirmed_handed_out_and_returned(app, station, shop, order, recorded, history, refusal):
    includes(order, StationStatusName="Created", OrderStatusName="OrderCreated", OrderTypeName="goodsOrder", prodcod=1000,
             paycod=7, OrderSumma=300, trannum="1001", shift="1", Reason="Товары зарезирвированы", DateEnd=None)
    includes(station.calls[0].json, Id=order["id"], order_Id="G-1", id_tvon=order["id_tvon"], paycod=7)
    assert station.stock[shop.coffee] == 8
    assert refusal(app.create(station)) == (422, "Заказ с таким номером уже в работе")

    station.counter.clear()
    client = order["id"][:6]
    includes(app.confirm(comment="без сахара", extra=[1]).json(), success=True, comment="без сахара", client_Id=client)
    includes(station.wait_for("/order/confirm").json, Id=order["id"], client_Id=client, extra=[1])
    recorded(2)
    includes(app.contract.order("G-1"), StationStatusName="inProgress", OrderStatusName="inProgress", Reason="без сахара")
    assert refusal(app.confirm()) == (422, "Подтверждение заказа в статусе 'inProgress' запрещено")
    assert refusal(app.cancel()) == (422, "Заказ в статусе 'inProgress' отменить нельзя")
    includes(app.get("/statusGoodsOrder", order_Id="G-1").json(), status="inProgress", sum=300, extended_order_id="1001")

    station.counter.set()
    notice = app.notice()
    includes(notice.json, order_Id="G-1", status="Completed", client_Id=client, extended_order_id=1001, sum=300)
    assert notice.headers["X-API-Key"] == app.apikey
    assert notice.headers["X-Request-ID"] == station.wait_for("/order/confirm").headers["X-Request-ID"]
    sold = app.contract.order("G-1")
    assert (sold["StationStatusName"], "DateEnd" in sold) == ("Completed", True)

    announced = app.post("/returnGoodsOrder", {"order_Id": "G-1"})
    assert (announced.status_code, announced.text, app.contract.order("G-1")) == (200, "", sold)
    station.take_back("G-1")
    includes(app.notice(2).json, status="Returned", extended_order_id=1002)
    assert "X-Request-ID" not in app.notice(2).headers
    includes(app.contract.order("G-1"), StationStatusName="Returned", trannum="1001", data=sold["data"])
    assert [(row["entry"]["StationStatusName"], row["entry"].get("reason")) for row in history(order)] == [
        ("Created", "Товары зарезирвированы"), ("inProgress", None), ("Completed", "Выдача заказа"),
        ("Returned", "Возврат товаров")]


def test_a_cancelled_order_gives_its_goods_back(app, station, shop, order, recorded, history):
    includes(app.cancel(comment="пере\0думал", extra=1).json(), success=True, order_Id="G-1")
    assert "extra" not in station.wait_for("/order/cancel").json
    recorded(2)
    includes(app.contract.order("G-1"), StationStatusName="Canceled", OrderStatusName="Canceled", Reason="передумал")
    assert (station.stock[shop.coffee], history(order)[1]["request"]["extra"]) == (10, 1)
    assert app.confirm().status_code == 422


@pytest.mark.parametrize("word", ["Done", ""])
def test_an_answer_counts_for_the_order_that_was_asked_for_in_any_words(app, station, order, recorded, word):
    for path in ("/order/create", "/order/cancel"):
        station.intercept(path, lambda call: Reply(200, {"success": True, "Id": order["id"], "order_Id": "G-2", "status": word}))
    app.create(station, "G-2")
    recorded(2)
    assert app.contract.order("G-2")["StationStatusName"] == "Created"
    app.cancel("G-2")
    recorded(3)
    assert [app.contract.order(name)["StationStatusName"] for name in ("G-1", "G-2")] == ["Created", "Canceled"]


def test_a_failed_reservation_can_be_repeated_elsewhere(app, station, shop, start, gateway, company, recorded, history):
    good = [{"id": shop.coffee, "count": 11, "price": "0.125", "note": "x"}, {"id": shop.water, "count": 1},
            {"id": shop.water, "count": 1, "price": "inf"}, {"id": shop.water, "count": 10, "price": 1e308}]
    refused = app.create(station, goods=[5, {"id": shop.water}, {"count": 1}, {"id": 1, "count": "nan"}, *good])
    assert (refused.status_code, refused.json()) == (409, {"goods": [], "order_Id": "G-1", "reason": "Товара нет в наличии"})
    first = app.contract.order("G-1")
    includes(first, StationStatusName="Unknown", OrderSumma=1.38, OrderValue=4)
    assert station.calls[0].json["goods"][:3] == first["request"]["goods"][:3] == good[:3]
    assert (app.confirm().status_code, history(first)) == (404, [])

    other = start(GoodsStation(gateway.url, shop.prices)).register(company)
    other.drop("/order/create", acting=True, times=2)
    assert app.create(other).status_code == 502
    includes(app.contract.order("G-1"), id=first["id"], StationId=str(other.number), OrderSumma=300, OrderValue=1)
    app.contract.configure(send_fwd_create_goods_order_attempts=2)
    includes(app.create(other).json(), order_Id="G-1", sum="300", extended_order_id="1001")
    recorded(1)
    assert other.stock[shop.coffee] == 8


def test_a_registration_that_lost_the_race_changes_nothing(app, order, probe):
    late = probe.runOrderUpdate(order={"orderid": "G-1", "contract_uid": app.contract.uid, "station_status": 0})
    assert (late.result, app.contract.order("G-1")) == (400, order)


def test_a_station_that_names_no_sum_is_taken_by_its_goods(app, station, recorded):
    station.reply("/order/create", 200, {"sum": 0, "status": "CREATED", "goods": [{"count": 2, "price": "1.5"}, 7]})
    includes(app.create(station).json(), order_Id="", sum="0")
    recorded(1)
    includes(app.contract.order("G-1"), StationStatusName="Created", OrderSumma=3, OrderValue=3, Litre=2)


def test_an_order_is_checked_before_anything_is_registered(app, station, database, refusal):
    for members, expected in [
        ({"gasStationId": ""}, (400, "Не задан идентификатор АЗС")),
        ({"order_Id": None}, (400, "Не задан идентификатор заказа")),
        ({"ContractId": []}, (400, "Не указан вид оплаты для заказа")),
        ({"goods": None}, (400, "Корзина пустая")),
        ({"goods": {}}, (400, "Данные корзины сформированны не верно")),
        ({"goods": [{"id": 1, "count": "inf"}]}, (400, "Неудалось обработать данные корзины")),
        ({"gasStationId": "1"}, (404, "Не удалось определить системный идентификатор АЗС")),
        ({"ContractId": "cash"}, (403, "Выбранный вид оплаты не поддерживается на АЗС")),
        ({"order_Id": "x" * 300}, (422, "Неверно указаны данные заказа")),
    ]:
        assert refusal(app.create(station, **members)) == expected

    database.run("UPDATE products SET enabled = false WHERE company_uid = %s", app.company.uid)
    assert refusal(app.create(station)) == (403, "Выбранный тип продуктов не разрешен на АЗС")
    app.contract.configure(product_map="other")
    assert refusal(app.create(station)) == (403, "Выбранный тип продуктов не поддерживается")
    app.contract.configure(product_map=None)
    assert refusal(app.create(station)) == (422, "(Неверные настройки КС) Не удалось определить маркер продажи товаров")
    database.run("UPDATE paymaps SET enabled = false WHERE contract_uid = %s", app.contract.uid)
    assert refusal(app.create(station)) == (403, "Выбранный вид оплаты не разрешен на АЗС")
    assert (station.calls, app.contract.order("G-1")) == ([], None)


@pytest.mark.parametrize("verb, status_without_either", [("confirm", 400), ("cancel", 401), ("status", 400)])
def test_only_its_own_contract_reaches_an_order(app, new_app, company, station, order, database, refusal, verb,
                                                status_without_either):
    path, body = f"/{verb}GoodsOrder", {"order_Id": "G-1"}
    assert app.post(path, {}, headers={"X-API-Key": None}).status_code == status_without_either
    for answer, expected in [
        (app.request("POST", path, data="{"), (500, "Ошибка обработки данных заказа")),
        (app.request("POST", path, data="null"), (412, "Неверные данные заказа")),
        (app.post(path, body, headers={"X-API-Key": company.add_contract("NORVATA").apikey}),
         (401, "Не найдены данные обслуживания платежной системы")),
        (new_app(company).post(path, body), (404, "Данные заказа отсутствуют")),
    ]:
        assert refusal(answer) == expected
    app.contract.configure(**{f"send_fwd_{verb}_goods_order_attempts": 0})
    assert refusal(app.post(path, body)) == NO_JSON
    database.run("UPDATE contracts SET enabled = false WHERE uid = %s", app.contract.uid)
    assert refusal(app.post(path, body)) == (403, "Доступ к сервису отключен")
    assert (len(station.calls), app.contract.order("G-1")) == (1, order)


@pytest.mark.parametrize("verb, answer, states", [
    ("confirm", {}, ("inProgress", "inProgress")),
    ("confirm", {"status": "Fueling", "opSumma": "nan"}, ("Fueling", "inProgress")),
    ("confirm", {"status": "Completed", "opStatus": "Returned"}, ("Completed", "Returned")),
    ("confirm", {"success": False, "status": "StationCanceled"}, ("StationCanceled", "Canceled")),
    ("confirm", {"status": "Expire"}, ("Expire", "Expire")),
    ("cancel", {}, ("Canceled", "Canceled")),
    ("cancel", {"success": False, "status": "UserCanceled"}, ("UserCanceled", "Canceled")),
])
def test_the_stations_answer_decides_the_states(app, station, order, recorded, verb, answer, states):
    station.reply(f"/order/{verb}", 200, answer)
    assert getattr(app, verb)().json()["success"] == answer.get("success", verb == "confirm")
    recorded(2)
    includes(app.contract.order("G-1"), StationStatusName=states[0], OrderStatusName=states[1], OrderSumma=300)


@pytest.mark.parametrize("verb, status, answer", [
    ("confirm", 200, {"success": False}),
    ("confirm", 409, {"status": "Completed"}),
    ("cancel", 200, {"success": False}),
    ("cancel", 200, {"success": "no", "status": "Completed"}),
    ("cancel", 409, {}),
])
def test_a_refusal_by_the_station_leaves_the_order_open(app, station, order, recorded, history, verb, status, answer):
    station.reply(f"/order/{verb}", status, {**answer, "comment": "нельзя"}, times=1)
    refused = getattr(app, verb)()
    assert refused.status_code == status
    includes(refused.json(), success=False, comment="нельзя", order_Id="G-1")
    includes(app.cancel().json(), success=True)
    recorded(2)
    assert ([row["report"]["success"] for row in history(order)[1:]], app.calls) == ([True], [])


def test_goods_that_are_handed_out_at_once_are_reported_at_once(app, station, order):
    station.reply("/order/confirm", 200, {"status": "Completed", "sum": 1, "opSumma": 150.257, "extended_order_id": "42a",
                                          "StationDate": "old", "opStationDate": "new", "reason": "выдано", "smena_num": 3})
    app.reply("/statusGoodsOrder", 502, times=1)
    includes(app.confirm(client_Id=77).json(), success=True, StationDate="old")
    assert app.notice(2).json == {"status": "Completed", "order_Id": "G-1", "client_Id": "77", "extended_order_id": 42,
                                  "sum": 150.26, "StationDate": "new", "comment": "выдано", "smena_num": "3"}
    includes(app.contract.order("G-1"), StationStatusName="Completed", OrderSumma=150.257, trannum="42", shift="3")


def test_the_status_is_the_stations_reshaped(app, station, order, refusal):
    for told, expected in [
        ({"sum": "12.3456", "reason": "ждёт", "goods": {}}, {"sum": 12.3456, "comment": "ждёт", "goods": None}),
        ({"sum": "12.3456", "opSumma": "inf"}, {"sum": "12.350000"}),
        ({"sum": "nan", "TimeUTC": 5, "opTimeUTC": ""}, {"sum": None, "TimeUTC": None}),
    ]:
        station.reply("/order/status", 404, told, times=1)
        answer = app.post("/statusGoodsOrder?order_Id=other", {"order_Id": "G-1", "client_Id": "c"})
        assert (answer.status_code, answer.json()["StationDateUTC"][-1]) == (404, "Z")
        includes(answer.json(), order_Id="G-1", client_Id="c", extended_order_id="1001", **expected)
    station.reply("/order/status", 200, b"OK")
    assert refusal(app.get("/statusGoodsOrder", order_Id="G-1")) == NO_JSON
    assert app.contract.order("G-1") == order


def test_an_order_that_the_database_fails_to_store_is_the_gateways_fault(start, own_database, own_gateway, central,
                                                                         refusal):
    gateway, company = own_gateway(own_database), Company(own_database)
    station = start(GoodsStation(gateway.url, open_shop(central, company).prices)).register(company)
    app = start(NvGoods(gateway, company, send_pause=0, ztr_profile=gateway.write_profile(central)))
    make_fail(own_database, "order_create(rec jsonb, partner_request jsonb) RETURNS json")
    assert refusal(app.create(station)) == (500, "Ошибка обработки заказа")
