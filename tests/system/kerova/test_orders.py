"""Prepaid orders: the intake, every way through the steps, and the station's events."""

import re
import secrets
import uuid

import pytest

from sim.basics import new_secret
from sim.kerova import EVENTS, Kerova
from support import in_parallel, includes


def test_a_prepaid_order_goes_through_to_its_receipt(kerova, station, finished):
    station.nozzle.clear()
    answer = kerova.order(station)
    assert (answer.status_code, answer.text) == (202, "")
    finished()
    assert station.paths == ["/order", "/order/fueling"] and kerova.states == ["created", "pumpReady"]
    includes(station.calls[1].json, appName="KEROVA", cbAuthToken=kerova.callback_token, Litre=10.2, trannum="1001")
    includes(kerova.contract.order("P-1"), StationStatusName="FuelWaiting", OrderTypeName="money", OrderSumma=510)

    station.nozzle.set()
    assert kerova.event("filling") == {"prepaidRefuelingId": "P-1", "state": "filling", "dispensedQuantity": 5.1}
    processed = kerova.event("processed")
    assert processed["receipt"] == {
        "number": "1001", "quantity": 10.2, "vatRate": 0, "vatAmount": {"currency": "RUB", "amount": 0},
        "amount": {"currency": "RUB", "amount": 510},
        "product": {"productId": "a92", "name": "АИ-92", "vatRate": 0, "price": {"currency": "RUB", "amount": 50}}}
    includes(kerova.contract.order("P-1"), StationStatusId=5, volcompleted=10.2, sum=510, data=processed,
             request=kerova.new_order(station, "P-1"))


@pytest.mark.concurrent
def test_a_repeated_order_is_acknowledged_and_fuelled_once(kerova, station):
    assert {answer.status_code for answer in in_parallel(20, lambda: kerova.order(station))} == {202}
    kerova.event("processed")
    assert station.wait_idle().fuelled == ["P-1"] and len(station.received("/order")) == 1


def test_a_refused_order_is_neither_stored_nor_sent(kerova, station, database, log):
    def refusal(**members):
        answer = kerova.order(station, **members)
        return answer.status_code, answer.json()["code"], answer.json()["message"]

    for members, expected in [
        ({"prepaidRefuelingId": ""}, (400, "paramRequired", "Не указан идентификатор заказа")),
        ({"stationId": ""}, (400, "paramRequired", "В заказе отсутствует номер АЗС")),
        ({"pumpNumber": 0}, (400, "paramRequired", "В заказе отсутствует номер ТРК")),
        ({"amount": 510}, (400, "paramRequired", "Не указана сумма заказа")),
        ({"callbackAccessToken": ""}, (400, "paramRequired", "Неверные данные заказа")),
        ({"stationId": "x"}, (500, "dbQueryError", "Ошибка запроса параметров АЗС")),
        ({"stationId": 1}, (400, "notFound", "Не удалось определить системный идентификатор АЗС")),
        ({"fuelProductId": "a100"}, (400, "notFound", "Не найдены данные по продукту")),
        ({"amount": {"amount": 0.01}}, (500, "badValue", "Не определен объем топлива заказа")),
        ({"pumpNumber": "2"}, (400, "notFound", "На указанной ТРК нет такого продукта")),
        ({"contractId": "cash"}, (400, "notFound", "Не удалось получить данные по договору оказания услуг/(Виду Оплаты)")),
        ({"status": "completed"}, (500, "internalError", "Ошибка обработки заказа")),
        ({"status": "canceled"}, (500, "internalError", "Ошибка обработки заказа")),
        ({"status": "Created"}, (500, "internalError", "Ошибка обработки заказа")),
        ({"status": "rejected"}, (500, "internalError", "Заказ не найден")),
    ]:
        assert refusal(**members) == expected
    # What would have gone to the database is logged first, also for a status that the database has no call for.
    assert re.findall(r'Данные для передачи заказа в БД : .*"station_status":(-?\d+)[\s\S]*?Заказ не принят : (.+?) :', log.text) == [
        ("5", "Ошибка обработки заказа"), ("9", "Ошибка обработки заказа"), ("-1", "Ошибка обработки заказа"),
        ("9", "Заказ не найден")]
    unread = kerova.request("POST", "/order/prepaid", data="null")
    assert (unread.status_code, unread.headers["Content-Type"]) == (400, "application/json; charset=UTF-8")

    database.run("UPDATE station_prices SET price = 0.004 WHERE station_uid = %s", station.record.uid)
    assert refusal() == (500, "badValue", "Не определена цена на продукт")
    station.record.configure(url="/")
    assert refusal()[:2] == (403, "notAcceptable")
    station.record.configure(url=None, host=None)
    assert refusal() == (403, "serviceForbidden", "Не указан ip адрес АЗС")
    assert not kerova.contract.order("P-1") and not station.calls and not kerova.calls


@pytest.mark.parametrize("path, status, body, commands, states, code, stored_code, description", [
    ("/order", 402, {}, ["/order"] * 2 + ["/callback/prices"], [], "fillingNotStarted", None, "На АЗС изменилась цена на продукт"),
    ("/order", 409, {"reasonid": "faultyPump", "reasonId": "systemError", "msg": "Сломана"}, ["/order"] * 2, [],
     "faultyPump", "faultyPump", "Сломана"),
    ("/order", 500, b"", ["/order"] * 2, [], "pumpInUse", "pumpInUse", ""),
    ("/order/fueling", 500, {"reasonId": "own"}, ["/order"] + ["/order/fueling"] * 5, ["created"],
     "fillingNotStarted", "own", "Выполнение заказа не подтверждено АЗС"),
])
def test_a_step_that_the_station_refuses(kerova, station, finished, path, status, body, commands, states, code, stored_code, description):
    station.reply(path, status, body)
    kerova.order(station)
    finished()
    assert station.paths == commands and kerova.states == [*states, "rejected"]
    includes(kerova.event("rejected"), rejectionReasonCode=code, rejectionReasonDescription=description)
    includes(kerova.contract.order("P-1"), OrderStatusName="StationCanceled", StationStatusName="Canceled",
             ReasonId=stored_code, Reason=description or None)


def test_a_database_error_quotes_no_part_of_a_secret(kerova, station, log):
    """PostgreSQL would add the text before the fault as a CONTEXT line, which can end within the token."""
    kerova.callback_token += secrets.token_hex(32)
    answer = kerova.order(station, callbackB="\u0000")  # After the token in the record, and no text to PostgreSQL.
    assert answer.status_code == 500
    log.wait_for("Ошибка регистрации заказа : Ошибка получения данных : ERROR:  unsupported Unicode escape sequence")
    assert not [kerova.callback_token[at:at + 12] for at in range(len(kerova.callback_token) - 11)
                if kerova.callback_token[at:at + 12] in log.text]


def test_a_station_refusal_that_quotes_the_token_does_not_log_it(kerova, station, finished, log):
    station.reply("/order", 409, {"msg": f"Токен {kerova.callback_token} не принят"})
    kerova.order(station)
    finished()
    assert kerova.event("rejected")["rejectionReasonDescription"] == f"Токен {kerova.callback_token} не принят"
    assert "Токен *** не принят" in log.text


def test_an_order_that_the_partner_does_not_confirm_is_cancelled_at_the_station(kerova, station, finished):
    kerova.contract.configure(accept_send_attempts=0)
    kerova.reply(EVENTS, 202, times=1)
    kerova.order(station)
    finished()
    assert station.paths == ["/order", "/callback/canceled"]
    assert kerova.event("rejected")["rejectionReasonDescription"] == "Заказ не подтвержден процессингом МП"
    assert kerova.states == ["created", "rejected"] and not station.fuelled


@pytest.mark.parametrize("status, stored", [("rejected", "StationCanceled"), ("Expire", "Expire")])
def test_an_order_that_ends_on_the_way_is_not_fuelled(kerova, station, finished, status, stored):
    confirmation = kerova.hold(EVENTS)
    kerova.order(station)
    kerova.wait_for(EVENTS)
    assert kerova.order(station, status=status, callbackAccessToken="").status_code == 202
    confirmation.set()
    finished(2)
    assert station.paths == ["/order"] and kerova.contract.order("P-1")["StationStatusName"] == stored


@pytest.mark.parametrize("state", ["Fueling", "Expire"])
def test_a_fuelling_command_is_not_repeated_once_the_order_has_moved_on(kerova, station, database, finished, state):
    def lose_the_answer(call):
        database.run("SELECT order_update(%s, NULL)", {"id": call.json["id"], "StationStatus": state})

    station.intercept("/order/fueling", lose_the_answer)
    kerova.order(station)
    finished()
    assert station.paths == ["/order", "/order/fueling"] and kerova.states == ["created"]


def test_a_status_change_does_not_reprice(kerova, station, order, database):
    database.run("UPDATE station_prices SET price = 99 WHERE station_uid = %s", station.record.uid)
    assert kerova.order(station, status="processed", amount={"amount": 100}).status_code == 202
    includes(kerova.contract.order("P-1"), StationStatusId=5, price=50, Litre=10.2, OrderSumma=510)


def test_the_user_cancels_at_the_station(kerova, station, order):
    kerova.order(station, status="UserCanceled", callbackAccessToken="")
    assert kerova.event("rejected")["rejectionReasonDescription"] == "Отмена заказа (без указания причины)"


@pytest.fixture
def report(kerova, gateway, order):
    """Posts an event about order P-1 as its station would. A member that is None is left out."""
    def post(path, **members):
        body = {"id": order["id"], "orderid": "P-1", "apikey": kerova.apikey, "proxykey": gateway.node_key, "vol": "9.5", **members}
        return kerova.request("POST", f"/refueling/cb/{path}", "", json={name: value for name, value in body.items() if value is not None})
    return post


@pytest.mark.parametrize("members, litres, total", [
    ({"vol": "16.06", "sum": "1"}, 16.06, 803), ({"volcompleted": 1.004}, 1, 50.2), ({"vol": 0, "sum": "3.456"}, 0, 3.46)])
def test_the_receipt_is_volume_times_price(kerova, report, members, litres, total):
    assert report("completed", TimeUTC=1714558830.125, **members).status_code == 200
    includes(kerova.event("processed")["receipt"], quantity=litres, amount={"currency": "RUB", "amount": total})
    includes(kerova.contract.order("P-1"), volcompleted=litres, DateEnd="2024-05-01T10:20:30.125Z")


def test_volume_message_and_cancellation_reach_the_partner(kerova, report, log):
    assert report("volume", vol=12.3456, sum="123.456").json() == {"msg": "Данные счетчика налива приняты", "HTTP": 200}
    assert kerova.event("filling")["dispensedQuantity"] == 12.346
    includes(kerova.contract.order("P-1"), StationStatusName="Fueling", vol=12.346, sum=123.46)
    assert report("message", ordStatus="nonsense").ok and report("message", ordStatus="pumpReady", NozzleId=3).ok
    assert kerova.event("pumpReady")["nozzleNumber"] == 3
    assert report("canceled", reasonid="fillingTimedOut", reason="Долго").ok
    includes(kerova.event("rejected"), rejectionReasonCode="fillingTimedOut", rejectionReasonDescription="Долго")
    assert kerova.states == ["filling", "pumpReady", "rejected"]
    # A volume's answer (left) is logged before its acceptance (right), a message's after it.
    volume, message = "Данные счетчика налива приняты", "Данные сообщения для клиента приняты"
    assert re.findall(r'данные ответа : {"HTTP":200,"msg":"(.+?)"}|\] (Данные [^:]+ приняты) : Заказ=', log.text) == [
        (volume, ""), ("", volume), *[("", message), (message, "")] * 2]


def test_a_partner_that_quotes_a_token_it_refuses_does_not_get_it_logged(kerova, report, station, log):
    """The token may come with the order, with a station's event, or from the stored order."""
    kerova.callback_token = new_secret()  # From here on the partner knows none of the tokens that it gets.
    assert report("volume").ok and report("message", ordStatus="pumpReady", cbAuthToken=new_secret()).ok
    kerova.order(station, "P-2", callbackAccessToken=new_secret())
    # Volume, message, and P-2's acceptance and then its cancellation, which the station reports with P-2's token.
    log.wait_for("unknown token ***", 4)


def test_event_refusals(kerova, report, order, start, gateway, company, log):
    ends, progress = ["complete", "cancel"], ["volume", "message"]
    other = start(Kerova(gateway, company))
    for paths, members, status in [
        (ends + progress, {"proxykey": "any"}, 401), (ends + progress, {"apikey": ""}, 401), (ends + progress, {"appName": "kerova"}, 400),
        (ends + progress, {"proxykey": "any", "orderid": None, "orderId": "P-1"}, 401),
        (ends, {"id": str(uuid.uuid4())}, 400), (ends, {"orderid": None}, 400), (ends, {"apikey": other.apikey}, 400),
        (progress, {"apikey": other.apikey}, 200), *[(["complete", "volume"], {"vol": vol}, 400) for vol in ("", "x", "-1", "inf")],
    ]:
        assert [report(path, **members).status_code for path in paths] == [status] * len(paths), members
    log.wait_for("Ошибка выполнения передачи статуса заказа : Данные заказа не найдены", 2)
    # Volume and message know the partner's id as "orderid" only.
    refused = f"Ошибка обработки статуса заказа : Ошибка авторизации статуса выполнения заказа : Заказ='' ('{order['id']}')"
    assert log.text.count(refused) == 2
    includes(kerova.contract.order("P-1"), StationStatusName="FuelWaiting", vol=None)
    assert not kerova.calls and not other.calls
