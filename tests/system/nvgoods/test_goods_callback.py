"""A station tells of a change in a goods order."""

import uuid

import pytest

from sim.basics import SECRET_MARK, new_secret
from support import includes


@pytest.fixture
def keys(app, station, gateway):
    return {"apikey": app.apikey, "proxykey": gateway.node_key, "nodekey": station.nodekey, "nodeapikey": station.nodeapikey}


@pytest.fixture
def report(app, order, keys):
    """Posts a notification about the order. `header` replaces keys of the header."""
    def post(header=None, **members):
        return app.post("/cb/status", {"appName": "NVGOODS", "Id": order["id"], "status": "Completed", **members},
                        headers={"X-API-Key": ",".join({**keys, **(header or {})}.values())})
    return post


def test_only_the_orders_own_station_and_contract_may_report(app, new_app, company, order, report, history, refusal):
    other = new_app(company)
    for answer, expected in [
        (app.request("POST", "/callback/status"), (500, "Ошибка обработки принятых данных")),
        (app.request("POST", "/callback/status", data="null"), (412, "Неверные принятые данные")),
        (app.post("/callback/status", {}, headers={"X-API-Key": None}), (401, "Не задан ключ авторизации запроса")),
        (report(appName="nvgoods"), (401, "Неверно указана платежная система для авторизации")),
        (report({"proxykey": new_secret()}), (401, "Ошибка авторизации AЗС")),
        (report(proxykey=""), (401, "Ошибка авторизации AЗС")),
        (report(Id=""), (400, "Отсутствует системный идентифифкатор заказа")),
        (report(Id=str(uuid.uuid4())), (404, "Данные заказа отсутствуют")),
        (report({"apikey": new_secret()}), (401, "Запрос не прошел авторизацию")),
        (report(apikey=other.apikey), (401, "Запрос не прошел авторизацию (договор обслуживания не найден)")),
        (report({"nodekey": ""}), (401, "АЗС не авторизована (1)")),
        (report({"nodeapikey": new_secret()}), (401, "АЗС не авторизована (2)")),
    ]:
        assert refusal(answer) == expected
    app.contract.configure(upstream_baseurl="/ /")
    assert refusal(report()) == (405, "Не указан базовый URL процессинга приложения")
    assert (app.contract.order("G-1"), len(history(order)), app.calls, other.calls) == (order, 1, [], [])


def test_keys_in_the_body_count_and_are_not_stored(app, order, keys, report, history):
    answer = report(dict.fromkeys(keys, ""), **keys, **{"x-request-id": "r-7"})
    assert answer.json() == {"success": True, "comment": "Запрос принят"}
    assert app.notice().headers["X-Request-ID"] == "r-7"
    stored = app.contract.order("G-1")
    assert stored["data"]["status"] == history(order)[1]["report"]["status"] == "Completed"
    assert SECRET_MARK not in str([stored, history(order)])


@pytest.mark.parametrize("in_the_body", [False, True])
def test_keys_that_a_remark_quotes_stay_out_of_the_first_line(report, keys, in_the_body, log):
    # The notification is logged before its keys are compared with the station's.
    quoted = " ".join(keys.values())
    answer = report(dict.fromkeys(keys, ""), **keys, remark=quoted) if in_the_body else report(remark=quoted)
    assert answer.status_code == 200
    log.wait_for(f'"remark":"{" ".join(["***"] * len(keys))}"')


def test_a_false_node_key_in_the_body_is_the_callers_word(report, refusal, log):
    # It is compared with the node's own at once, and hides nothing: not even where the remark quotes it.
    false = "Fake-node-key-" + uuid.uuid4().hex[:12]
    assert refusal(report(proxykey=false, remark=f"quoted {false}")) == (401, "Ошибка авторизации AЗС")
    log.wait_for(f'"remark":"quoted {false}"')


def test_a_station_without_keys_of_its_own_sends_only_the_node_key(app, station, report):
    station.record.configure(nodekey=None, nodeapikey=None)
    assert report().status_code == 401
    assert report({"apikey": "", "nodekey": "", "nodeapikey": ""}).status_code == 200
    assert app.notice().headers["X-API-Key"] == app.apikey


@pytest.mark.parametrize("told, stored, entry, notice", [
    ({"status": "Ready", "opStatus": "Completed", "reason": "ждёт", "opSumma": "inf"},
     {"StationStatusName": "Ready", "DateEnd": None},
     {"OrderStatusName": "Ready", "reason": "ждёт"},
     {"status": "Ready", "comment": "ждёт"}),
    ({"opStatus": "Returned", "trannum": 7, "extended_order_id": "3", "opSumma": "10.256", "goods": [],
      "StationDateUTC": "2024-05-01T10:15:30Z", "opStationDateUTC": "later"},
     {"StationStatusName": "Completed", "trannum": "3", "DateEnd": "2024-05-01T10:15:30.000Z"},
     {"StationStatusName": "Returned", "trannum": 7, "reason": "Возврат товаров"},
     {"status": "Returned", "extended_order_id": 7, "sum": 10.26, "goods": [], "StationDateUTC": "later"}),
    ({"status": "completed", "goods": {}, "extended_order_id": 0},
     {"StationStatusName": "Created", "trannum": "1001"},
     {"StationStatusName": None, "OrderStatusName": None},
     {"status": "completed"}),
])
def test_the_order_follows_the_status_and_the_history_follows_the_operation(app, order, report, history, told, stored,
                                                                            entry, notice):
    assert report(**told).status_code == 200
    assert app.notice().json == {"order_Id": "G-1", **notice}
    includes(app.contract.order("G-1"), **stored)
    includes(history(order)[1]["entry"], **entry)


def test_the_station_does_not_wait_for_the_application(app, report, log):
    app.contract.configure(status_callback_path="goods/news", send_upstream_status_attempts=-1, send_upstream_attempts=2)
    gate = app.hold("/goods/news", times=1)
    assert report().status_code == 200
    app.wait_for("/goods/news")
    gate.set()
    app.reply("/goods/news", 500)
    assert report().status_code == 200
    log.wait_for("[HTTP/500] [X-Request-ID:''] [2/2]")
    assert len(app.calls) == 3


def test_a_false_key_beside_the_keys_in_the_body_hides_nothing_once_they_are_looked_up(app, order, keys, log):
    answer = app.post("/cb/status", {"appName": "NVGOODS", "Id": order["id"], "status": "Completed", **keys},
                      headers={"X-API-Key": ",,,"}, params={"apikey": "tvgate"})
    assert answer.status_code == 200
    accepted = "/NVGOODS/callback/status] Отправка ответа на уведомление"
    log.wait_for(accepted)
    assert "[tvgate" + accepted in log.text
