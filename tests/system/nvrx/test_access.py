"""The open pages, the login and the token."""

import json

from nvrx.support import failure, station_requests
from sim.gateway import http
from sim.network import Company
from sim.nvrx import Nvrx

RECORD = {"user_enabled": True, "apikey": "unknown", "api_enabled": True, "enabled": True, "apiname": "NVRXDUMP",
          "id_tvon": 0, "contractId": "c", "company_uid": "c"}


def test_the_pages_that_need_no_token(gateway):
    mount = gateway.mount("NVRXDUMP")
    assert "NVRXDUMP Версия : 1.0</p>\n<p> Описание : Норвата Варенск (Получение потоковых данных прокси)</p>\n</div>" \
        in http("POST", mount).text
    assert [(a.status_code, a.text) for a in (http("GET", mount + path) for path in ("/version", "/ping", "/ping/l3"))] \
        == [(200, '{"apiVersion":"0.1.0"}'), (200, ""), (200, "")]
    for route in ("POST /version", "POST /ping", "GET /auth", "POST /auth/", "GET /batch/get", "POST /postctl/run/a b"):
        method, path = route.split(" ", 1)
        assert http(method, mount + path).status_code == 404


def test_login(nvrx, log):
    answer = nvrx.log_in()
    assert (answer.status_code, answer.json()) == (200, {"token": log.forbid(nvrx.token)})
    for refused, code, text in [
        (nvrx.post("/auth"), "badJson", "Ошибка обработки данных запроса"),
        (nvrx.post("/auth", data="{"), "ioError", "Ошибка обработки данных запроса"),
        (nvrx.post("/auth", data="null"), "nullData", "Отсутствуют данные для аутентификации"),
        (nvrx.log_in(password=""), "unknown", "Неверные указаны данные для аутентификации"),
        (nvrx.log_in(password="' OR true --"), "authNotFound", "Логин или пароль указаны не верно"),
    ]:
        assert failure(refused) == (400, code, text)
    assert failure(nvrx.log_in(login="a\0"))[:2] == (500, "dbQueryError")


def test_a_token_ends_with_its_users_password_or_switch(nvrx, company, log):
    def change_user(change):
        company.database.run(f"UPDATE partner_users SET {change} WHERE login = %s", nvrx.login)

    def asked():
        return failure(nvrx.change_price(1))

    def logged_in():
        answer = nvrx.log_in()
        return log.forbid(nvrx.token) if answer.ok else failure(answer)

    ended, wrong_password = (401, "authNotFound", "Не найден токен авторизации"), (400, "authNotFound", "Логин или пароль указаны не верно")
    assert asked() != ended
    change_user("password_hash = tvon.password_hash('new')")
    assert (asked(), logged_in()) == (ended, wrong_password)
    nvrx.password = "new"
    logged_in()
    assert asked() != ended
    change_user("enabled = false")
    assert (asked(), logged_in()) == (ended, wrong_password)
    change_user("enabled = true")
    assert asked() == ended
    logged_in()
    assert asked() != ended


def test_every_data_request_needs_a_token_of_this_service(nvrx, station, company, log):
    login, password = company.add_contract("PETRIX").add_login()
    foreign = company.database.value("SELECT auth_token(%s, %s, 'PETRIX')", login, password)["token"]
    own = nvrx.token
    for nvrx.token, expected in [("", (401, "notAuthorized")), ("x' OR true --", (401, "authNotFound")),
                                 (log.forbid(foreign), (404, "badValue"))]:
        for answer in [nvrx.dump(station.number), *station_requests(nvrx, station.number)]:
            assert failure(answer)[:2] == expected
    assert not station.calls
    body = {"shop": station.number, "end": "2030-01-01"}
    assert nvrx.post("/batch/get?type=prices", authorization=own, json=body).status_code == 200


def test_what_an_operators_database_may_say_about_a_token(own_gateway, own_database, central):
    nvrx = Nvrx(own_gateway(own_database), Company(own_database), central)
    # Both functions answer with the JSON that they are given.
    own_database.run("""DROP FUNCTION auth_token, auth_token_login;
        CREATE FUNCTION auth_token(text, text, text) RETURNS json RETURN $1::json;
        CREATE FUNCTION auth_token_login(text) RETURNS json RETURN $1::json""")
    assert nvrx.log_in(login='[{"token": "t"}]').json() == {"token": "t"}
    assert failure(nvrx.log_in(login="null")) == (404, "dbNoDataFound", "Данные отсутствуют")

    for record, expected in [
        (None, (404, "authNotFound", "Не найдено соглашение по обслуживанию")),
        ([RECORD], (404, "badJson", "Не верные данные соглашения по обслуживанию")),
        ({"err": 401}, (401, "authNotFound", "Не найден токен авторизации")),
        ({"err": 500}, (500, "dbQueryError", "Ошибка выполнения проверки токена")),
        ({"err": 418, "message": "Чайник"}, (418, "dbQueryError", "Чайник")),
        ({"err": 204}, (500, "dbQueryError", "Ошибка выполнения запроса аутентификации")),
        (RECORD | {"user_enabled": False}, (401, "notAuthorized", "Пользователь заблокирован")),
        (RECORD | {"apikey": ""}, (404, "notAuthorized", "Ключ соглашения по обслуживанию не найден")),
        (RECORD | {"api_enabled": None}, (403, "serviceForbidden", "Доступ к сервису заблокирован")),
        (RECORD | {"enabled": False}, (403, "serviceForbidden", "Доступ к соглашение по обслуживанию заблокирован")),
        (RECORD | {"id_tvon": None}, (404, "badValue", "Неверно указан тип приложение")),
        (RECORD | {"contractId": ""}, (404, "notFound", "Не найден договор обслуживания")),
        (RECORD | {"company_uid": ""}, (404, "notFound", "Не найдена организация по договору обслуживания")),
        (RECORD, (404, "notFound", "Ошибка получения параметров настроек")),
    ]:
        nvrx.token = json.dumps(record)
        assert failure(nvrx.change_price(1)) == expected
    nvrx.token = "no JSON"
    assert failure(nvrx.change_price(1))[:2] == (500, "dbQueryError")
