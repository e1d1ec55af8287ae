"""The intake, and every way through the order's steps."""

import json
import re
from types import SimpleNamespace

import pytest

from sim.basics import new_secret, wait_for
from sim.gateway import http
from sim.network import Company
from sim.norvata import Norvata
from sim.station import Station
from support import NO_PARTNER_PAUSES, NO_STATION_PAUSES, SANITIZED, Log, in_parallel, includes


def test_an_order_travels_to_the_pump_and_back(norvata, station, gateway, finished):
    station.nozzle.clear()
    answer = norvata.order(station, TkNumber="7001", DateCreate="2024-05-06")
    assert (answer.status_code, answer.json()) == (200, {"Id": "A-1", "msg": "Заказ принят в обработку"})
    finished()
    stored = norvata.contract.order("A-1")
    includes(stored, StationStatusName="Created", trannum="1001", paycod=7, DateCreate="2024-05-06T00:00:00.000Z")
    assert station.paths == ["/order", "/order/fueling"] and norvata.kinds == ["accept", "fueling"]
    includes(station.calls[1].json, id=stored["id"], appName="NORVATA", proxykey=gateway.node_key, CardNumber="7001",
             trannum="1001", prodcod=92, price=50, Litre=10)
    assert station.calls[1].headers["Content-language"] == "ru"
    about = {"apikey": norvata.apikey, "order_id": "A-1", "extended_system_id": stored["id"]}
    assert norvata.notice("accept") == norvata.notice("fueling") == about

    station.nozzle.set()
    assert norvata.notice("volume") == {**about, "extended_order_id": 1001, "litre": "5.000"}
    includes(norvata.notice("completed"), **about, extended_order_id=1001, litre="10.000")
    includes(norvata.contract.order("A-1"), OrderStatusName="Completed", StationStatusId=5, volcompleted=10)
    assert [status for *_, status in station.wait_idle().reports] == [200, 200, 200]


@pytest.mark.concurrent
def test_a_repeated_order_is_fuelled_once(norvata, station):
    answers = in_parallel(20, lambda: norvata.order(station))
    assert sorted(answer.status_code for answer in answers) == [200] + [409] * 19
    assert {answer.json().get("errMsg") for answer in answers} == {None, "Заказ уже зарегистрирован"}
    norvata.notice("completed")
    assert station.wait_idle().fuelled == ["A-1"]


def test_a_refused_order_is_neither_stored_nor_sent(norvata, station, log):
    for members, status, text in [
        ({"Id": ""}, 400, "Не указан идентификатор заказа"),
        ({"Status": ""}, 400, "Не определен Статус заказа"),
        ({"Status": "Paused"}, 400, "Ошибка обработки заказа"),
        ({"Status": "orderCreated"}, 400, "Ошибка обработки заказа"),
        ({"Status": "Completed"}, 400, "Не указан объем отпуска по заказу"),
        ({"Status": "StationCanceled"}, 400, "Не указана причина отмены заказа"),
        ({"Status": "Expire"}, 404, "Заказ не найден"),
        ({"StationExtendedId": ""}, 400, "В заказе отсутствует номер АЗС"),
        ({"StationExtendedId": "x"}, 500, "Ошибка запроса параметров АЗС"),
        ({"StationExtendedId": 1}, 404, "Не удалось определить системный идентификатор АЗС"),
        ({"ColumnId": 0}, 400, "В заказе отсутствует номер ТРК"),
        ({"PriceFuel": 0}, 400, "Не указана цена на продукт"),
        ({"Litre": "inf"}, 400, "Не указан объем топлива в заказе"),
        ({"ExtendedId": "5"}, 403, "Заказ сформирован в режиме постоплаты. Постоплата запрещена"),
        ({"DateCreate": "06.05.2024"}, 400, "Не верно задан формат даты"),
        ({"FuelMarka": "a100"}, 400, "Не найдены данные по продукту"),
        ({"FuelExtendedId": 95}, 400, "Не верно задан код продукта в заказе"),
        ({"ColumnId": 9}, 400, "Не верно указана ТРК в заказе"),
        ({"ColumnId": 2}, 400, "На указанной ТРК нет такого продукта"),
        ({"PriceFuel": 49.999}, 400, "Не верно указана цена в заказе"),
        ({"ContractId": "cash"}, 400, "Не удалось получить данные по договору оказания услуг/(Виду Оплаты)"),
    ]:
        answer = norvata.order(station, **members)
        assert (answer.status_code, answer.json()["error"], answer.json()["errMsg"]) == (status, status, text)
    # A status that the database has no call for is refused once what would have gone to it is logged.
    assert re.findall(r'Данные для передачи заказа в БД : .*"Status":"(\w+)".*"station_status":(-?\d+)[\s\S]*?\] (.+?) \(', log.text) == [
        ("Paused", "-1", "Ошибка обработки заказа"), ("orderCreated", "-1", "Ошибка обработки заказа")]
    for key, body, status in [("", "{", 500), ("", "null", 401), (norvata.apikey, "null", 412)]:
        assert norvata.request("POST", "/order", {"apikey": key}, data=body).status_code == status
    assert norvata.request("POST", "/order", {"apikey": new_secret()}, json=norvata.new_order(station, "A-1")).status_code == 404
    assert not norvata.contract.order("A-1") and not station.calls and not norvata.calls


@pytest.mark.parametrize("change, status, text", [
    ("UPDATE products SET enabled = false WHERE company_uid = %s", 403, "Нет разрешение на отпуск по данному продукту"),
    ("UPDATE paymaps SET enabled = false FROM contracts c WHERE c.uid = contract_uid AND company_uid = %s",
     403, "Оплата по текущему договору оказания услуг звапрещена"),
    ("""UPDATE contracts SET params = '{"upstream_baseurl": "/ "}' WHERE company_uid = %s""",
     405, "Не указан базовый URL процессинга приложения"),
])
def test_the_configuration_can_forbid_an_order(norvata, station, database, company, change, status, text):
    database.run(change, company.uid)
    assert norvata.order(station).json() == {"error": status, "errMsg": text, "Id": "A-1"}


def test_a_postpaid_order_tells_the_customer_to_wait(norvata, station, finished):
    norvata.contract.configure(postpay_allow=True)
    station.nozzle.clear()
    assert norvata.order(station, 12345678901, ExtendedId="55").json() == {
        "Id": "12345678901", "ExtendedId": "55", "msg": "Заказ принят в обработку"}
    finished()
    includes(station.calls[0].json, postpay=True, StationStatusId=6, trannum="55")
    assert norvata.kinds == ["accept", "message"] and norvata.notice("message")["message"] == "Ожидание оплаты заказа на АЗС"


def test_a_price_difference_cancels_the_order_and_fetches_the_prices(norvata, station, finished):
    station.prices[92] = 51
    norvata.order(station)
    finished()
    reason = "Цена в заказе не соответствует цене на АЗС"
    assert station.paths == ["/order", "/callback/prices"] and norvata.kinds == ["canceled"]
    assert norvata.notice("canceled")["reason"] == reason
    includes(norvata.contract.order("A-1"), StationStatusName="Canceled", ReasonId="error", Reason=reason)
    wait_for(lambda: norvata.get("/price").json()[0]["Price"] == 51, "the new price")


@pytest.mark.parametrize("attempts, made, body, reason", [
    (None, 5, {"msg": "ТРК занята"}, "ТРК занята"), (0, 1, b"", "Ошибка передачи заказа на ТРК")])
def test_a_refused_creation_is_reported_to_the_partner(norvata, station, finished, attempts, made, body, reason):
    station.record.configure(order_send_attempts=attempts)
    station.reply("/order", 201, body)
    norvata.order(station)
    finished()
    assert station.paths == ["/order"] * made and norvata.kinds == ["canceled"]
    assert norvata.notice("canceled")["reason"] == norvata.contract.order("A-1")["Reason"] == reason


def test_an_order_that_the_partner_does_not_confirm_is_cancelled_at_the_station(norvata, station, finished):
    norvata.reply("/order/accept/", 204)
    norvata.order(station)
    finished()
    assert station.paths == ["/order", "/callback/canceled"] and len(norvata.received("/order/accept/")) == 5
    assert norvata.notice("canceled")["reason"] == "Заказ не подтвержден процессингом Мобильного Приложения"
    assert norvata.contract.order("A-1")["StationStatusName"] == "StationCanceled" and not station.fuelled


def test_a_notice_with_no_attempts_is_not_sent(norvata, station):
    norvata.contract.configure(accept_send_attempts=0)
    norvata.order(station)
    norvata.notice("completed")
    assert "accept" not in norvata.kinds


def station_answers_in(log):
    """The closing lines of the order commands: the station's answer to each."""
    return [line.split("Data : ")[1].split(" (")[0] for line in log.text.splitlines()
            if "/order] Data : [" in line and "[URL=" not in line]


def test_a_refused_fuelling_is_reported_to_the_partner(norvata, station, finished, log):
    station.reply("/order/fueling", 500, {"msg": "Занято"}, times=1)
    station.drop("/order/fueling")
    norvata.order(station)
    finished()
    assert station.paths == ["/order"] + ["/order/fueling"] * 5 and "ТРК='1' : [HTTP/502] [5/5]" in log.text
    assert station_answers_in(log)[1:] == ["[ {} ]"]  # The last attempt's, which brought none.
    assert norvata.notice("canceled")["reason"] == "Выполнение заказа не подтверждено АЗС"


def test_an_order_that_expires_on_the_way_is_not_fuelled(norvata, station, finished):
    confirmation = norvata.hold("/order/accept/")
    norvata.order(station)
    norvata.notice("accept")
    assert norvata.change("Expire").status_code == 200
    confirmation.set()
    finished(2)
    assert station.paths == ["/order"] and norvata.kinds == ["accept"]


@pytest.mark.parametrize("attempts, counter", [(5, " [2/5]"), (1, "")])
def test_a_running_pump_whose_answer_was_lost_is_left_alone(norvata, station, database, finished, log, attempts, counter):
    station.record.configure(order_send_attempts=attempts)

    def start_and_lose_the_answer(call):
        database.run("SELECT order_update(%s, NULL)", {"id": call.json["id"], "StationStatus": "Fueling"})

    station.intercept("/order/fueling", start_and_lose_the_answer)
    norvata.order(station)
    finished()
    assert station.paths == ["/order", "/order/fueling"] and norvata.kinds == ["accept"]
    assert f"Cтатус заказа 'Fueling' (4){counter}" in log.text
    assert station_answers_in(log)[1:] == ["[ {} ]"]


@pytest.mark.parametrize("status, members, stored", [
    ("Completed", {"volcompleted": 1, "LitreCompleted": 9.5, "SumCompleted": 475},
     {"StationStatusId": 5, "volcompleted": 9.5, "sumpaidcompleted": 475}),
    ("Expire", {}, {"StationStatusId": 12, "Reason": None}),
    ("StationCanceled", {"Reason": "a", "reason": "b", "ReasonId": "7"}, {"StationStatusId": 9, "Reason": "b", "ReasonId": "7"}),
])
def test_a_status_change_is_only_stored(norvata, station, order, finished, status, members, stored):
    answer = norvata.change(status, StationExtendedId="1", **members)
    assert answer.json() == {"Id": "A-1", "SysOrderId": order["id"], "ExtendedId": "1001", "msg": "Принято изменение статуса заказа"}
    finished(2)
    includes(norvata.contract.order("A-1"), OrderStatusName=status, **stored)
    assert len(station.calls) == 2 and not norvata.calls


def test_the_user_cancels_an_order_but_not_one_that_is_completed(norvata, station, order):
    assert norvata.change("UserCanceled").status_code == 200
    assert norvata.notice("canceled")["reason"] == "Заказ отменен пользователем"
    station.nozzle.set()
    assert norvata.contract.order("A-1")["StationStatusName"] == "UserCanceled" and not station.wait_idle().fuelled

    norvata.order(station, "A-2")
    norvata.notice("completed")
    includes(norvata.change("UserCanceled", "A-2").json(), error=400, errMsg="Заказ уже выполнен", extended_order_id="1002")


def test_the_status_of_an_order(norvata, station, order):
    local = norvata.get("/order/A-1", fwd="no").json()
    includes(local, Id="A-1", SysOrderId=order["id"], ColumnId=1, ContractId="default", FuelMarka="a92", FuelExtendedId=92,
             ExtendedId=1001, Litre=10, Sum=500, LitreCompleted=0, PriceFuel=50, PayCode=7, DateEnd=None,
             StationExtendedId=station.number, Status="OrderCreated", StationStatus="Created", ReasonId="expired")
    assert norvata.get("/order/A-1").json() == {**local, "StationData": {"state": "Fueling", "trannum": 1001, "vol": 0}}
    includes(station.wait_for("/order/get").json, id=order["id"], orderid="A-1", id_shop=station.number, trannum="1001",
             paycod=7, apikey=norvata.apikey)

    station.nozzle.set()
    norvata.notice("completed")
    includes(norvata.get("/order/A-1").json(), Status="Completed", LitreCompleted=10, ReasonId=None)


def test_the_status_when_the_station_is_of_no_help(norvata, station, order):
    def view():
        answer = norvata.get("/order/A-1")
        return answer.status_code, answer.json()["StationData"]

    station.reply("/order/get", 404, {"own": "view"}, times=1)
    station.reply("/order/get", 503, b"busy", times=1)
    station.drop("/order/get")
    assert [view(), view(), view()] == [(200, {"own": "view"}), (503, {"error": 503, "errMsg": "Нет данных с АЗС"}), (502, {})]
    norvata.contract.configure(send_attempts=0)
    assert view() == (200, {})
    station.record.configure(url="/")
    assert view() == (405, {"error": 405, "errMsg": "Не указан URL АЗС для перенаправления запроса"})


def test_status_refusals(norvata, company, order):
    for key, status, text in [("", 401, "Не задан ключ авторизации запроса"), (new_secret(), 401, "Запрос не прошел авторизацию"),
                              (company.add_contract("NORVATA").apikey, 404, "Заказ не найден")]:
        assert norvata.get("/order/A-1", apikey=key).json() == {"error": status, "errMsg": text}


@pytest.fixture
def quiet_norvata(own_gateway, database, start):
    """A gateway of one worker that logs at info, with a partner and a station, for orders whose memory is measured."""
    quiet = {"logging.level": "info", "tvon.debug_sql_query": False, "tvon.debug_sql_data": False}
    gateway = own_gateway(database, {"service.worker_threads": 1, **quiet})
    company = Company(database)
    norvata = start(Norvata(gateway, company, **NO_PARTNER_PAUSES))
    station = start(Station(gateway.url)).register(company, **NO_STATION_PAUSES)
    station.nozzle.clear()
    orders = iter(range(1_000_000))

    def order(order_id, apikey, **members):
        body = json.dumps(norvata.new_order(station, order_id, **members), separators=(",", ":"))
        return http("POST", f"{norvata.mount}/order", params={"apikey": apikey}, data=body,
                    headers={"Content-Type": "application/json"})

    def accepted(**members):
        log = Log(gateway)
        assert order(f"M-{next(orders)}", norvata.apikey, **members).status_code == 200
        log.wait_for("Завершение обработки данных заказа")

    return SimpleNamespace(gateway=gateway, order=order, accepted=accepted)


@pytest.mark.skipif(SANITIZED, reason="a sanitizer holds back what is freed")
def test_an_order_of_many_small_objects_is_held_as_one_tree(quiet_norvata):
    """Such a body makes a tree far larger than its text. Its whole way takes at most twice what reading it takes."""
    gateway, order, accepted = quiet_norvata.gateway, quiet_norvata.order, quiet_norvata.accepted
    small_objects = {"zz": [{}] * 340_000}  # Just below the limit of 1 MiB.

    def refused_once_read():
        assert order("M-read", "", **small_objects).status_code == 401

    reading = gateway.peak_rise_mib(accepted, refused_once_read)
    whole_way = gateway.peak_rise_mib(accepted, lambda: accepted(**small_objects))
    assert reading > 8 and whole_way <= 2 * reading, (whole_way, reading)


@pytest.mark.skipif(SANITIZED, reason="a sanitizer holds back what is freed")
def test_a_plain_order_of_1_mib_takes_at_most_7_mib_on_its_whole_way(quiet_norvata):
    """The database connection keeps room for a large statement and its answer. Beyond that, what the database gives
    back of the order is read into its tree without copies on the way."""
    plain = {"zz": "x" * ((1 << 20) - 320)}  # Just below the limit of 1 MiB.
    rise = quiet_norvata.gateway.peak_rise_mib(quiet_norvata.accepted, lambda: quiet_norvata.accepted(**plain))
    assert rise <= 7, rise


def test_a_partner_address_without_a_scheme_keeps_its_password_out_of_the_log(norvata, station, finished, log):
    # The HTTP client reads an address without a scheme as http://, and so does the mask.
    address = norvata.url.split("://", 1)[1]
    norvata.contract.configure(upstream_baseurl=f"app:{new_secret()}@{address}/")
    station.nozzle.clear()
    assert norvata.order(station).status_code == 200
    finished()
    norvata.notice("accept")
    assert "[URL='app:***@" in log.text
