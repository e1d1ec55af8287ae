"""Login, the bearer check, stations and pumps."""

import re
from concurrent.futures import ThreadPoolExecutor

import psycopg
import pytest

from sim.basics import PROJECT, new_secret, wait_for
from sim.kerova import Kerova
from sim.network import Company
from sim.station import Station
from support import make_fail

A92 = {"productId": "a92", "name": "АИ-92", "price": {"currency": "RUB", "amount": 50}}


def error(answer):
    return answer.status_code, answer.json()["code"]


def test_the_routes_without_a_service(kerova):
    assert kerova.get("/version").json() == {"apiVersion": "5.0.0"} and "Топливные карты КЕРОВА CARD" in kerova.get("").text
    assert [kerova.get(path).status_code for path in ("/ping/l3", "/ping", "/auth", "/order", "/callback")] == [200] + [503] * 4
    for method, path in [("POST", "/refueling/postpaid"), ("POST", "/order/prepaid/P-1/cancel"),
                         ("GET", "/petrol-stations/1/pumps/1/postpaid/state")]:
        assert [error(kerova.request(method, path, header)) for header in ("Bearer", "Basic x")] == [
            (401, "notAuthorized"), (500, "internalError")]


def test_a_false_token_is_the_callers_word_and_hides_nothing_else(kerova, station, log):
    answer = kerova.request("POST", "/refueling/prepaid", "Bearer [HTTP/401]", json=kerova.new_order(station, "P-1"))
    assert error(answer) == (401, "notAuthorized")
    log.wait_for("Заказ не принят : Запрос не авторизован : [HTTP/401]")


def test_login(kerova, company, database):
    stranger = dict(zip(("login", "password"), company.add_contract("PROBE").add_login()))
    for credentials, code in [({"password": ""}, "paramRequired"), ({"password": new_secret()}, "authNotFound"),
                              ({"login": "' OR true --"}, "authNotFound"), (stranger, "authNotFound")]:
        assert error(kerova.log_in(**credentials)) == (400, code)
    assert [kerova.request("POST", "/auth/token", data=body).json()["code"] for body in ("", "{", "null")] == ["badJson", "ioError", "nullData"]
    stored = database.value("SELECT concat(u, t) FROM partner_users u JOIN partner_tokens t USING (login) WHERE login = %s", kerova.login)
    assert kerova.password not in stored and kerova.token not in stored


def test_every_route_checks_the_token(kerova, station, database):
    def answers(authorization=None):
        paths = ["/petrol-stations", f"/petrol-stations/{station.number}", f"/petrol-stations/{station.number}/pumps"]
        every = [kerova.request("GET", path, authorization) for path in paths]
        every.append(kerova.request("POST", "/refueling/prepaid", authorization, json=kerova.new_order(station, "P-1")))
        [same] = {(answer.status_code, answer.json()["message"]) for answer in every}
        return same

    for header in ("", "Bearer", f"Bearer {new_secret()}", f"bearer {kerova.token}"):
        assert answers(header) == (401, "Запрос не авторизован")
    database.run("UPDATE contracts SET enabled = false WHERE uid = %s", kerova.contract.uid)
    assert answers() == (403, "Обслуживание договора отключено")
    database.run("UPDATE partner_users SET enabled = false WHERE login = %s", kerova.login)
    assert answers() == (401, "Запрос не авторизован")
    assert not station.calls


def test_a_token_ends_with_its_users_password_or_switch(kerova, database, log):
    def change_user(change, *values):
        database.run(f"UPDATE partner_users SET {change} WHERE login = %s", *values, kerova.login)

    def stations(token):
        answer = kerova.request("GET", "/petrol-stations", f"Bearer {token}")
        return answer.status_code if answer.ok else (answer.status_code, answer.json()["message"])

    def log_in(password):
        answer = kerova.log_in(password=password)
        return log.forbid(answer.json()["token"]) if answer.ok else (answer.status_code, answer.json()["message"])

    ended, wrong_password = (401, "Запрос не авторизован"), (400, "Логин или пароль указаны не верно")
    old_token, new_password = kerova.token, new_secret()
    change_user("enabled = true, password_hash = password_hash")
    assert stations(old_token) == 200

    guide = re.search(r"^```sql\n(.*?)^```", (PROJECT / "docs/database.md").read_text(), re.M | re.S)[1]
    database.run(guide.replace("<new password>", new_password).replace("<login>", kerova.login))
    assert (stations(old_token), log_in(kerova.password)) == (ended, wrong_password)
    token = log_in(new_password)
    assert stations(token) == 200

    change_user("enabled = false")
    assert (stations(token), log_in(new_password)) == (ended, wrong_password)
    change_user("enabled = true")
    assert stations(token) == ended
    assert stations(log_in(new_password)) == 200


def test_a_login_that_meets_a_change_of_the_password_gets_no_token_that_outlives_it(kerova, database, log):
    with ThreadPoolExecutor(1) as pool, database.connect() as changing, changing.transaction():
        changing.execute("UPDATE partner_users SET password_hash = tvon.password_hash(%s) WHERE login = %s",
                         (new_secret(), kerova.login))
        login = pool.submit(kerova.log_in)
        wait_for(lambda: login.done() or database.value(
            "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE 'SELECT auth_token(%%'"),
                 "the login to end or wait")
    answer = login.result().json()
    if "token" in answer:
        assert kerova.request("GET", "/petrol-stations", f"Bearer {log.forbid(answer['token'])}").status_code == 401
    else:
        assert answer["code"] == "authNotFound"


@pytest.mark.parametrize("change", ["password_hash = tvon.password_hash('new')", "enabled = false"])
def test_a_change_whose_transaction_began_before_a_login_ends_that_login_too(kerova, database, log, change):
    def change_user(connection):
        connection.execute(f"UPDATE partner_users SET {change} WHERE login = %s", (kerova.login,))

    with database.connect() as changing:
        changing.isolation_level = psycopg.IsolationLevel.REPEATABLE_READ
        try:
            with changing.transaction():
                changing.execute("SELECT FROM partner_tokens LIMIT 1")
                token = log.forbid(kerova.log_in().json()["token"])
                change_user(changing)
        except psycopg.errors.SerializationFailure:
            change_user(changing)  # As its maker tries it again.
    database.run("UPDATE partner_users SET enabled = true WHERE login = %s", kerova.login)
    assert kerova.request("GET", "/petrol-stations", f"Bearer {token}").status_code == 401


@pytest.mark.parametrize("change", [
    "UPDATE partner_users SET password_hash = tvon.password_hash('new') WHERE login = %(login)s",
    "UPDATE partner_users SET enabled = false WHERE login = %(login)s",
    "DELETE FROM partner_users WHERE login = %(login)s;"
    "INSERT INTO partner_users VALUES (%(login)s, %(contract)s, tvon.password_hash('new'))",
    "UPDATE partner_users SET login = login || '-old' WHERE login = %(login)s;"
    "INSERT INTO partner_users VALUES (%(login)s, %(contract)s, tvon.password_hash('new'))",
], ids=["password", "switch", "deleted", "renamed"])
def test_a_token_ends_with_its_user_on_a_replica_too(kerova, database, change):
    with database.connect() as replica:
        replica.execute("SET session_replication_role = replica")
        for statement in change.split(";"):
            replica.execute(statement, {"login": kerova.login, "contract": kerova.contract.uid})
    assert kerova.request("GET", "/petrol-stations").status_code == 401


@pytest.mark.parametrize("role", ["origin", "replica"])
def test_a_renamed_user_logs_in_by_the_new_login_and_its_old_token_ends(kerova, database, log, role):
    renamed = f"{kerova.login}-renamed"
    with database.connect() as session:
        session.execute(f"SET session_replication_role = {role}")
        session.execute("UPDATE partner_users SET login = %s WHERE login = %s", (renamed, kerova.login))
    assert kerova.request("GET", "/petrol-stations").status_code == 401
    token = log.forbid(kerova.log_in(login=renamed).json()["token"])
    assert kerova.request("GET", "/petrol-stations", f"Bearer {token}").status_code == 200


def test_token_records_of_other_databases(own_gateway, own_database, start):
    kerova = start(Kerova(own_gateway(own_database), Company(own_database)))
    for record, expected in [("NULL", (404, "dbNoDataFound")), ("'null'", (401, "notAuthorized")), ("'[{}]'", (404, "badJson")),
                             ("""'{"apikey": "k", "user_enabled": true}'""", (403, "serviceForbidden")),
                             ("""'{"apikey": "k", "user_enabled": 0, "api_enabled": 1, "enabled": 1}'""", (403, "serviceForbidden"))]:
        own_database.run(f"CREATE OR REPLACE FUNCTION auth_token_login(token text) RETURNS json RETURN {record}::json")
        assert error(kerova.get("/petrol-stations")) == expected


def test_the_list_is_paged_and_covers_only_the_own_company_tree(kerova, station, company, database):
    below, foreign = company.add_subsidiary().add_station(), Company(database).add_station()

    def listed(**params):
        return [int(row["stationId"]) for row in kerova.get("/petrol-stations", **params).json()]

    assert listed() == listed(limit="x", offset=-5) == [station.number, below.number]
    assert (listed(limit=1), listed(offset=1)) == ([station.number], [below.number])
    for params, expected in [({"offset": 2}, (404, "dbNoDataFound")), ({"limit": 0}, (404, "dbNoDataFound")),
                             ({"limit": -1, "offset": -2 ** 31}, (500, "dbQueryError"))]:
        assert error(kerova.get("/petrol-stations", **params)) == expected
    for path in ("", "/pumps"):
        assert error(kerova.get(f"/petrol-stations/{foreign.number}{path}")) == (404, "dbNoDataFound")
        assert error(kerova.get(f"/petrol-stations/99999999999{path}")) == (400, "badRequest")

    kerova.contract.configure(currency="BYN")
    one = kerova.get(f"/petrol-stations/{station.number}").json()
    assert [product["price"]["amount"] for product in one["fuelProducts"]] == [50, 52.35, 64.1]
    assert {**one, "fuelProducts": one["fuelProducts"][0]} == {
        "stationId": str(station.number), "name": f"АЗС {station.number}", "fullAddress": f"Тверь, Лесная ул., {station.number}",
        "location": {"latitude": 56.86, "longitude": 35.92}, "brand": {"code": company.uid, "name": company.name},
        "fuelProducts": {**A92, "price": {"currency": "BYN", "amount": 50}, "vatRate": 0}}


def test_pumps_are_live_and_their_prices_stored(kerova, station):
    path = f"/petrol-stations/{station.number}/pumps"
    station.locked, station.prices[92] = {2}, 1
    assert [(pump["number"], pump["available"], pump["products"][0]["price"]["amount"]) for pump in kerova.get(path).json()] == [
        (1, True, 50), (2, False, 52.35)]

    station.reply("/ping", 201, {"products": {"92": {}}, "columns": [
        {"id": 3, "mode": "postpaid", "available": True, "productIds": [92.5, 95, "92", None]}, {"mode": "prepaid"}]})
    assert kerova.get(path).json() == [{"number": 3, "available": False, "paymentMode": "prepaid", "products": [A92]}]


@pytest.mark.parametrize("status, expected", [
    (401, (500, "notAuthorized")), (403, (403, "serviceForbidden")), (503, (503, "notAcceptable")),
    (204, (500, "notAcceptable")), (200, (500, "badJson"))])
def test_a_station_that_does_not_tell(kerova, station, status, expected):
    station.reply("/ping", status)
    assert error(kerova.get(f"/petrol-stations/{station.number}/pumps")) == expected


def test_a_station_that_cannot_be_asked(kerova, station, company, database, log):
    database.run("UPDATE station_links SET active = false WHERE station_uid = %s", station.record.uid)
    assert error(kerova.get(f"/petrol-stations/{station.number}/pumps")) == (403, "serviceForbidden")
    assert error(kerova.get(f"/petrol-stations/{company.add_station().number}/pumps")) == (403, "internalError")

    nowhere = company.add_station(url="/ ", host="127.0.0.1").number  # Asked at "/ping", which fails.
    answer = kerova.get(f"/petrol-stations/{nowhere}/pumps")
    assert (answer.status_code, answer.json()) == (500, {"code": "notAcceptable", "message": "Ошибка получения состояния АЗС"})
    assert f"Ошибка получения данных с АЗС='{nowhere}' : Ошибка получения состояния АЗС : [HTTP/500]" in log.text


def test_a_configuration_is_pushed_as_an_object(kerova, station, gateway):
    station.pumps = {1: [51]}
    assert [station.report("KEROVA", "/callback/station", body, {"key": gateway.node_key})
            for body in ([station.configuration()], station.configuration())] == [400, 200]
    wait_for(lambda: len(kerova.get(f"/petrol-stations/{station.number}").json()["fuelProducts"]) == 1, "the pushed pumps")


@pytest.mark.parametrize("look_up, path", [
    ("get_station_opts(api_key text, station_number integer) RETURNS json", "/petrol-stations"),
    ("get_station_opts(api_key text, station_number integer) RETURNS json", "/petrol-stations/{}"),
])
def test_a_key_look_up_that_fails_for_the_server_is_answered_as_its_fault(look_up, path, start, own_database,
                                                                          own_gateway):
    gateway, company = own_gateway(own_database), Company(own_database)
    station = start(Station(gateway.url)).register(company)
    kerova = start(Kerova(gateway, company))
    make_fail(own_database, look_up)
    answer = kerova.get(path.format(station.number))
    assert (answer.status_code, answer.json()["code"]) == (500, "dbQueryError")
