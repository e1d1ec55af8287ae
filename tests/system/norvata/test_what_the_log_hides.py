"""What the log hides is the gateway's to choose: a caller's false word and a partner's text hide nothing, and every
spelling of a password that the gateway calls with stays hidden."""

import inspect
import json
import urllib.parse
import uuid

import pytest

from sim.basics import new_secret
from sim.console import ConsoleUser
from sim.gateway import http
from sim.kerova import Kerova
from sim.nvrx import Nvrx


def lines_of(log, order_id):
    return [line for line in log.text.splitlines() if f"'{order_id}'" in line]


def a_short_false_key(norvata, station, finished, log):
    assert norvata.request("GET", "/station", {"apikey": "e"}).status_code == 404
    return ["[tvgate/NORVATA/station]", "json_build_object"], ["tvgat***", "obj***ct"]


def a_false_node_key(norvata, station, finished, log):
    station.nozzle.clear()
    answer = norvata.request("POST", "/order", headers={"X-CTRLKEY": "1"},
                             json=norvata.new_order(station, "ORD-1", ColumnId=1))
    assert answer.status_code == 200
    finished()
    return ["Заказ='ORD-1'", "ТРК='1'"], ["ORD-***", "ТРК='***'"]


def a_false_node_key_that_equals_the_order_id(norvata, station, finished, log):
    station.nozzle.clear()
    order_id = "ORD-" + uuid.uuid4().hex[:8]
    answer = norvata.request("POST", "/order", headers={"X-CTRLKEY": order_id},
                             json=norvata.new_order(station, order_id))
    assert answer.status_code == 200
    finished()
    return [f"Заказ='{order_id}'"], ["Заказ='***'"]


def the_node_key_beside_a_partners_key(norvata, station, finished, log, gateway):
    """The node key, in the control key's header and in the query, is no key that the order route looks up: the
    partner's key stays hidden in the lines before the route has looked it up, here quoted in the order's text."""
    station.nozzle.clear()
    answer = norvata.request("POST", "/order", {"key": gateway.node_key}, headers={"X-CTRLKEY": gateway.node_key},
                             json=norvata.new_order(station, "ORD-1", Comment=log.forbid(norvata.apikey)))
    assert answer.status_code == 200
    finished()
    return ["Данные заказа : "], [norvata.apikey]


def a_false_key_beside_an_events_own(norvata, station, finished, log, gateway):
    """A station's event gives its key in its body, which the route reads before the query: the query's key and the
    header's are the caller's word once the body's is looked up. Until then they are hidden as presented."""
    station.nozzle.clear()
    order_id = "ORD-" + uuid.uuid4().hex[:8]
    assert norvata.order(station, order_id).status_code == 200
    finished()
    event = {"id": str(norvata.contract.order(order_id)["id"]), "orderid": order_id, "apikey": norvata.apikey,
             "proxykey": gateway.node_key, "trannum": "1", "msg": "text", "message": "text"}
    answer = http("POST", norvata.mount + "/order/cb/message", params={"apikey": "tvgate", "key": "tvgate"},
                  headers={"X-API-Key": "tvgate"}, json=event)
    assert answer.status_code == 200
    accepted = "/NORVATA/order/message] Запрос успешно принят : [HTTP/200]"
    log.wait_for(accepted)
    return ["[tvgate" + accepted], ["[***/NORVATA/order/message] Запрос", "[***/NORVATA/order/message] Отправка"]


def credentials_where_the_route_reads_none(norvata, station, finished, log):
    station.nozzle.clear()
    answer = norvata.request("POST", "/order", {"key": "1"}, headers={"X-API-Key": str(station.number)},
                             json=norvata.new_order(station, "ORD-1", ColumnId=1))
    assert answer.status_code == 200
    finished()
    return [f"АЗС='{station.number}' ТРК='1'"], ["АЗС='***'", "ТРК='***'"]


def a_key_on_routes_that_look_up_none(norvata, station, finished, log):
    root = norvata.mount.rsplit("/api/", 1)[0]
    opening = "Проверка инициализации сервера"
    assert http("GET", root + "/_init_", params={"apikey": opening}).status_code == 200
    version = "Принят запрос на получение версии спецификации API"
    assert norvata.request("GET", "/version", {"apikey": version}).status_code == 200
    log.wait_for("Ответ на запрос версии спецификации API")
    # The goods service's ping and a balance, which this gateway does not provide.
    assert http("GET", root + "/api/_nvgoods/ping", params={"apikey": "tvgate"}).status_code == 200
    assert http("GET", root + "/api/_petrix/balance", headers={"X-API-Key": "tvgate"}).status_code == 501
    pinged, balance = "[tvgate/NVGOODS/ping] Принят запрос", "[tvgate/PETRIX/balance] Принят запрос"
    log.wait_for(pinged.split("/", 1)[1])
    log.wait_for(balance.split("/", 1)[1])
    return [f"[tvgate/_init_] {opening}", version, pinged, balance], ["[tvgate/_init_] ***", "/version] ***", "[***/"]


def a_key_on_the_logins(start, gateway, company, central, log):
    """A login reads its credentials from its body: a key beside them is the caller's word."""
    kerova, nvrx, user = start(Kerova(gateway, company)), Nvrx(gateway, company, central), ConsoleUser(gateway)
    logins = [(kerova.mount + "/auth/token", {"login": kerova.login, "password": kerova.password},
               "[tvgate/KEROVA/auth] Принят запрос аутентификации сервиса"),
              (nvrx.mount + "/auth", {"login": nvrx.login, "password": nvrx.password},
               "[tvgate/NVRXDUMP/auth] Принят запрос аутентификации сервиса"),
              (user.mount + "/auth", {"username": user.username, "password": user.password},
               "[tvgate/DASHBOARD/auth] Принят запрос аутентификации пользователя")]
    for url, credentials, line in logins:
        answer = http("POST", url, params={"apikey": line.split("] ")[1]}, json=credentials)
        assert answer.status_code == 200
        log.forbid(answer.json().get("token") or "\0")
        log.wait_for(line.split(" ")[0])
    return [line for _, _, line in logins], ["/auth] ***"]


def a_new_password_beside_a_false_token(gateway, log):
    """A profile's new password is one of the gateway's only once the caller's token has been found to own the
    profile: a false token's, or another user's, hides nothing."""
    user, other = ConsoleUser(gateway), ConsoleUser(gateway)
    user.log_in().raise_for_status()
    assert user.request("POST", "/profile", "Bearer 1", json={"user_id": user.id, "password": "tvgate"}).status_code == 401
    assert user.post("/profile", {"user_id": other.id, "password": "tvgate"}).status_code == 400
    log.wait_for("/DASHBOARD/profile] Ошибка авторизации")
    log.wait_for("/DASHBOARD/profile] Не верные данные запроса")
    return ["[tvgate/DASHBOARD/profile] Ошибка авторизации", "[tvgate/DASHBOARD/profile] Не верные"], ["[***/"]


def an_order_comment_that_holds_its_id_as_a_password(norvata, station, finished, log):
    station.nozzle.clear()
    order_id = "ORD-" + uuid.uuid4().hex[:8]
    answer = norvata.order(station, order_id, Comment=f"http://u:{order_id}@h",
                           Note="ftp://x:ЗАВЕРШЕНИЕ@y")
    assert answer.status_code == 200
    finished()
    return [f"Заказ='{order_id}'", "Завершение обработки данных заказа"], ["('***')"]


@pytest.mark.parametrize("case", [
    a_short_false_key,
    a_false_node_key,
    a_false_node_key_that_equals_the_order_id,
    the_node_key_beside_a_partners_key,
    a_false_key_beside_an_events_own,
    credentials_where_the_route_reads_none,
    a_key_on_routes_that_look_up_none,
    a_key_on_the_logins,
    a_new_password_beside_a_false_token,
    an_order_comment_that_holds_its_id_as_a_password,
])
def test_a_caller_or_a_partner_decides_nothing_that_the_log_hides(request, log, case):
    shown, hidden = case(**{name: request.getfixturevalue(name) for name in inspect.signature(case).parameters})
    text = log.text
    assert all(part in text for part in shown), [part for part in shown if part not in text]
    assert not any(part in text for part in hidden), [part for part in hidden if part in text]


@pytest.mark.parametrize("host", [" azs:{}@{}", "\tazs:{}@{}"])
def test_a_station_host_with_blanks_about_it_keeps_its_password_out_of_the_log(norvata, station, host, log):
    address = urllib.parse.urlsplit(station.url)
    station.record.configure(url=None, host=host.format(new_secret(), address.hostname), port=address.port,
                             path=address.path or "/")
    assert norvata.get("/ping", stationId=station.number).status_code == 500  # The HTTP client refuses the address.
    log.wait_for("azs:***@127.0.0.1")


@pytest.mark.parametrize("written, quoted", [
    # Bytes that the HTTP client will not decode in a host without a scheme, quoted back decoded.
    ("{0}%09{1}", "{0}\t{1}"),
    ("{0}%0A{1}", "{0}\n{1}"),
    ("{0}%01{1}", "{0}\x01{1}"),
    # A passphrase with blanks, quoted back as a form writes it and then percent-encoded, or JSON-escaped in a string
    # that the log shows escaped once more.
    ("{0}%20{1}", "{0}%2B{1}"),
    ("{0}%20{1}", "{0}\\u002B{1}"),
])
def test_a_password_that_a_station_quotes_back_in_another_spelling_is_masked(norvata, station, written, quoted, log):
    parts = [new_secret(16), new_secret(16)]
    address = urllib.parse.urlsplit(station.url)
    station.record.configure(url=None, host=f"azs:{written.format(*parts)}@{address.hostname}", port=address.port,
                             path=address.path or "/")
    description = json.dumps({"HTTP": 404, "Description": f"пароль {quoted.format(*parts)} отклонен"})
    station.reply("/ping", 404, description.encode())
    assert norvata.get("/ping", stationId=station.number).status_code == 404
    log.wait_for("пароль *** отклонен")


def test_an_order_key_that_the_station_quotes_stays_out_of_the_log(norvata, station, finished, gateway, log):
    station.nozzle.clear()
    order_id = "ORD-" + uuid.uuid4().hex[:8]
    assert norvata.order(station, order_id).status_code == 200
    system_id = str(norvata.contract.order(order_id)["id"])
    issued = http("POST", norvata.mount + "/order/auth", params={"apikey": norvata.apikey},
                  json={"id": system_id, "orderid": order_id, "appName": "NORVATA"})
    assert issued.status_code == 200
    key = log.forbid(issued.json()["token"])
    event = {"id": system_id, "orderid": order_id, "apikey": norvata.apikey, "proxykey": gateway.node_key,
             "trannum": "1", "msg": f"token {key}", "message": f"token {key}"}
    assert http("POST", norvata.mount + "/order/cb/message", params={"apikey": norvata.apikey}, json=event).ok
    log.wait_for("/NORVATA/order/message] Запрос успешно принят")
    finished()
