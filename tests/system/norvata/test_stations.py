"""Pumps, prices and configurations."""

import json
import urllib.parse

import pytest

from sim.basics import new_secret, reserve_port, wait_for
from sim.network import Company
from sim.norvata import Norvata
from support import includes


@pytest.mark.parametrize("api, other", [("NORVATA", "NORVATA-DUMMY"), ("NORVATA-DUMMY", "NORVATA")])
def test_the_plugin_and_its_dummy_serve_side_by_side(gateway, start, company, station, log, api, other):
    partner = start(Norvata(gateway, company, api))
    assert f"<p> Плагин : {api} Версия : 1.0</p>" in partner.get("").text
    assert partner.request("PUT", "/version").text == '{"apiVersion":"0.1.0"}'
    assert partner.order(station).status_code == 200
    assert partner.notice("completed")["litre"] == "10.000"
    assert f"[tvgate/{api}/order]" in log.text
    partner.mount = gateway.mount(other)
    assert partner.get("/ping", stationId=station.number).status_code == 407


def test_pumps_are_shown_locked_and_unlocked(norvata, station, gateway):
    def ask(**params):
        return norvata.get("/ping", stationId=station.number, **params)

    free = {"HTTP": 200, "Status": "Free"}
    everything = ask(__lock="setLock")
    assert (everything.status_code, everything.json()) == (201, {"1": free, "2": free})
    assert (everything.headers["Content-Encoding"], everything.headers["Content-Language"]) == ("utf-8", "ru")
    assert station.calls[0].target == (f"/ping?apikey={norvata.apikey},{gateway.node_key},{station.nodekey},"
                                       f"{station.nodeapikey}&columnId=_ALL_")
    assert ask(columnId=2, __lock="setLock").json() == {"HTTP": 423, "Description": "ТРК заблокирована"}
    assert ask(columnId=2, __lock="unlock").status_code == 423
    by_form = norvata.request("POST", "/ping", {"stationId": station.number, "columnId": 1},
                              data={"stationId": "", "columnId": 2, "__lock": "resetLock"})
    assert by_form.json() == free and not station.locked

    ask(columnId="1&__lock=setLock")
    assert station.calls[-1].query["columnId"] == "1&__lock=setLock" and not station.locked


def test_a_pump_question_is_logged_step_by_step(norvata, station, log):
    assert norvata.get("/ping", stationId=station.number, columnId=2, __lock="resetLock").status_code == 200
    log.wait_for("Передача данных ответа текущего статуса ТРК")
    at = f"АЗС='{station.number}' ТРК='2' : [HTTP/200]"
    steps = [f"Принят запрос на проверку доступности ТРК '2' на АЗС '{station.number}'",
             "Получена команда на разблокировку ТРК '2'",
             f"Запрос успешно принят для перенаправления на АЗС '{station.number}'",
             f"Перенаправление запроса на проверку доступности ТРК АЗС='{station.number}'",
             f"Получен ответ на проверку доступности ТРК {at}", f"Передача данных ответа текущего статуса ТРК {at}"]
    assert [line for line in log.text.splitlines() if " info [tvgate/NORVATA/ping] " in line] == [
        line for step in steps for line in log.text.splitlines() if f"] {step} (" in line]


def test_a_pump_answer_is_converted(norvata, station):
    station.reply("/ping", 201, {
        "1": {"HTTP": 200, "statId": 2, "prodcod": 95},
        "2": {"HTTP": 411, "Litre": 10.456, "Sum": 523.3456, "ExtendedId": "77", "prodcod": 92},
        "3": {"HTTP": 410, "Litre": 1, "ExtendedId": "78", "prodcod": 1},
        "4": {"curlerr": 7}, "5": {"HTTP": "200"}}, times=1)
    station.reply("/ping", 201, {}, times=1)
    station.reply("/ping", 201, [1])
    assert norvata.get("/ping", stationId=station.number).json() == {
        "1": {"HTTP": 200, "Status": "TakenRefuelingNozzle", "FuelExtId": 95, "FuelId": "a95"},
        "2": {"HTTP": 411, "Litre": 10.46, "Sum": 523.35, "ExtendedId": "77", "FuelExtId": 92, "FuelId": "a92"},
        "3": {"HTTP": 410}, "4": None, "5": {"HTTP": 400}}
    no_pumps = norvata.get("/ping", stationId=station.number)
    assert (no_pumps.status_code, no_pumps.text, no_pumps.headers["Content-Type"]) == (201, "{}", "application/json")
    assert norvata.get("/ping", stationId=station.number).text == ""


def test_ping_refusals(norvata, station, company):
    unaddressed, no_url = company.add_station(host="somewhere"), company.add_station(url="/ ", host="somewhere")
    for params, pumps, availability in [
        ({"apikey": ""}, 401, 401), ({"stationId": ""}, 400, 400), ({"stationId": "x"}, 400, 500),
        ({"columnId": "x"}, 400, 200), ({"apikey": new_secret()}, 404, 404), ({"stationId": 1}, 404, 404),
        ({"stationId": unaddressed.number}, 405, 405), ({"stationId": no_url.number}, 405, 405),
        ({"apikey": "", "stationId": ""}, 401, 200),
    ]:
        asked = {"stationId": station.number, **params}
        assert (norvata.get("/ping", **asked).status_code, norvata.get("/ping/l3", **asked).status_code) == (pumps, availability)


def test_availability_sends_no_key_and_can_be_forced(norvata, station, database):
    database.run("UPDATE station_links SET active = false WHERE station_uid = %s", station.record.uid)
    assert [norvata.get(path, stationId=station.number).status_code for path in ("/ping", "/ping/l3")] == [405, 405]
    assert norvata.get("/ping/l3", stationId=station.number, force="yes").json() == {"status": "ok"}
    assert [call.target for call in station.calls] == ["/ping/l3"]


def test_an_unreachable_station_is_500(norvata, station):
    station.record.configure(url=f"http://127.0.0.1:{reserve_port()}")
    answers = [norvata.get(path, stationId=station.number)
               for path in ("/ping", "/price/fwd_request", "/station/cb_request", "/ping/l3")]
    assert [(a.status_code, a.text) for a in answers[:3]] == [(500, ""), (500, "[]"), (500, "{}")]
    includes(answers[3].json(), curlerr=7, msg="Ошибка выполнения  перенаправления запроса")


def test_keys_that_a_station_quotes_stay_out_of_the_log(norvata, station, log):
    # The station's keys begin with the partner's, so masking the shorter first would leave the rest in the log.
    station.nodekey, station.nodeapikey = norvata.apikey + "-node-tail", norvata.apikey + "-node-api-tail"
    station.record.configure(nodekey=station.nodekey, nodeapikey=station.nodeapikey)
    log.forbid("-tail")
    quoted = {"msg": f"ключи {station.nodekey} {station.nodeapikey}"}
    for path in ("/ping", "/station/prices"):
        station.reply(path, 500, quoted)
    assert norvata.get("/ping", stationId=station.number).status_code == 500
    assert norvata.get("/price/fwd_request", stationId=station.number).status_code == 500
    log.wait_for("ключи *** ***", 2)


def test_a_key_that_a_station_quotes_as_json_stays_out_of_the_log(norvata, station, log):
    # Many JSON writers send "/" as "\\/"; here the key is also in a JSON text within a member, under its name.
    station.nodekey = new_secret() + '/Zq8+a"b/Tt0w=='
    station.record.configure(nodekey=station.nodekey)
    log.forbid("Zq8+a")
    log.forbid("Tt0w")
    quoted = {"msg": f"node key {station.nodekey}", "inner": json.dumps({"nodekey": station.nodekey}), "pumps": []}
    station.reply("/ping", 200, json.dumps(quoted).replace("/", "\\/").encode())
    assert norvata.get("/ping", stationId=station.number).status_code == 200
    log.wait_for("node key ***")
    log.wait_for('{\\"nodekey\\": ***}')


def test_a_key_that_a_station_quotes_cut_short_or_percent_encoded_stays_out_of_the_log(norvata, station, log):
    # The gateway sends the key percent-encoded in its URLs, and a station may quote back what it got, or a part of it.
    station.nodekey = new_secret(40) + "/zq8x+x22z=="  # Not hex: no uuid of the log holds its tail.
    station.record.configure(nodekey=station.nodekey)
    log.forbid("zq8x")
    encoded = urllib.parse.quote(station.nodekey, safe="")
    for quoted in (f"ключ {encoded} отклонен", f"ключ …{station.nodekey[8:30]}… отклонен",
                   f"ключ {encoded[:-6]}… отклонен", f"ключ {station.nodekey[14:]} отклонен"):
        station.reply("/ping", 404, json.dumps({"HTTP": 404, "Description": quoted}, ensure_ascii=False).encode(), times=1)
        assert norvata.get("/ping", stationId=station.number).status_code == 404
    log.wait_for('"ключ *** отклонен"', 2)
    log.wait_for('"ключ ***… отклонен"')
    log.wait_for('"ключ …***… отклонен"')


def test_a_secret_member_that_ends_in_a_backslash_hides_nothing_after_it(norvata, station, log):
    answer = r'{"HTTP": 404, "password": "pa55-w0rd\\", "Description": "pumps 1 and 2 are fine"}'
    station.reply("/ping", 404, answer.encode())
    assert norvata.get("/ping", stationId=station.number).status_code == 404
    log.wait_for('{"HTTP": 404, "password": ***, "Description": "pumps 1 and 2 are fine"}')


def test_an_api_key_with_a_quote_stays_out_of_the_dump_of_its_configuration(norvata, station, database, log):
    # The dump is an object keyed by the API key, which JSON writes with its quote and backslash escaped.
    norvata.apikey = new_secret() + '"\\q/'
    database.run("UPDATE contracts SET apikey = %s WHERE uid = %s", norvata.apikey, norvata.contract.uid)
    log.forbid('\\"\\\\q')
    assert norvata.get("/ping", stationId=station.number).status_code == 201
    log.wait_for('[{"***":{')


def test_the_price_list_covers_the_company_tree(norvata, station, company, database):
    below = company.add_subsidiary().add_station()
    database.run("DELETE FROM station_config WHERE station_uid = %s AND trk = 2", below.uid)
    database.run("UPDATE station_prices SET prod_title = 'Своё' WHERE station_uid = %s", below.uid)

    def listed(**params):
        return [(int(row["StationId"]), row["ProductId"], row["Price"]) for row in norvata.get("/price", **params).json()]

    assert listed(stationId=below.number) == [(below.number, "a92", 50), (below.number, "a95", 52.35)]
    assert len(listed(stationId=below.number, _showall="on")) == 3
    assert len(listed()) == 5 and listed() == listed(stationId=f"{station.number},{below.number}")
    rows = norvata.get("/price").json()
    assert rows[0].keys() == {"StationId", "ProductId", "Price", "PriceDate"} and rows[-1]["ProductTitle"] == "Своё"


def test_a_pump_is_listed_once_with_all_its_fuels(norvata, station, database):
    database.run("""UPDATE station_config SET is_postpay = trk = 1, temp_blocked = trk = 2
                    WHERE station_uid = %s AND prod_uid IN (SELECT uid FROM products WHERE prodcod = 95)""", station.record.uid)
    [listed] = norvata.get("/station").json()
    includes(listed, Id=str(station.number), Enable=True, PayEnable=True, PostPay=False, Location={"Lat": 56.86, "Lon": 35.92},
             Columns={"1": {"PostPay": True, "Fuels": ["a92", "a95"], "Enabled": True},
                      "2": {"PostPay": False, "Fuels": ["a95", "diesel"], "Enabled": False}})


@pytest.mark.parametrize("path", ["/price", "/station"])
def test_list_refusals(norvata, station, company, database, log, path):
    for params, status in [({"apikey": ""}, 401), ({"apikey": company.add_contract("PROBE").apikey}, 404),
                           ({"stationId": "1"}, 404), ({"stationId": "1) OR (true"}, 400)]:
        answer = norvata.get(path, **params)
        assert (answer.status_code, answer.text) == (status, "")
    for count, switch in enumerate(("key_enabled", "enabled"), 1):
        database.run(f"UPDATE contracts SET {switch} = false WHERE uid = %s", norvata.contract.uid)
        assert norvata.get(path).status_code == 403, switch
        log.wait_for("Обслуживание договора отключено", count)
        database.run(f"UPDATE contracts SET {switch} = true WHERE uid = %s", norvata.contract.uid)


def test_a_schema_without_a_key_switch_lists_every_enabled_contract(own_gateway, own_database, start):
    own_database.run("ALTER TABLE contracts DROP COLUMN key_enabled CASCADE")
    company = Company(own_database)
    station = company.add_station()
    partner = start(Norvata(own_gateway(own_database), company))
    assert [entry["Id"] for entry in partner.get("/station").json()] == [str(station.number)]
    assert partner.get("/price").status_code == 200


def test_a_key_switch_without_a_value_is_off(own_gateway, own_database, start):
    own_database.run("ALTER TABLE contracts ALTER key_enabled DROP NOT NULL")
    company = Company(own_database)
    company.add_station()
    partner = start(Norvata(own_gateway(own_database), company))
    own_database.run("UPDATE contracts SET key_enabled = NULL WHERE uid = %s", partner.contract.uid)
    assert [partner.get(path).status_code for path in ("/station", "/price")] == [403, 403]


@pytest.mark.parametrize("enabled, switch, cases", [
    ("integer", "smallint", [(1, 2, 200), (5, -1, 200), (1, 0, 403), (0, 1, 403), (-1, 1, 403), (1, None, 403),
                             (None, 1, 403)]),
    ("boolean", "integer", [(True, 1, 200), (False, 1, 403), (True, 0, 403)]),
    ("boolean", "text", [(True, "t", 200), (True, " Yes", 200), (True, "on", 200), (True, "7", 200), (True, "0.5", 200), (True, "0", 403), (True, "-0.0", 403),
                         (True, "off", 403), (True, "no", 403), (True, "", 403), (True, "o", 403), (True, None, 403),
                         (False, "true", 403)]),
], ids=["numbers", "numbered-switch", "spelt-switch"])
def test_flags_kept_as_numbers_or_texts_open_the_lists_as_booleans_would(own_gateway, own_database, start, enabled,
                                                                         switch, cases):
    own_database.run(f"""
        DROP FUNCTION IF EXISTS tvon.key_is_on, get_company_contract CASCADE;
        ALTER TABLE contracts ALTER enabled DROP DEFAULT, ALTER enabled DROP NOT NULL,
                              ALTER key_enabled DROP DEFAULT, ALTER key_enabled DROP NOT NULL;
        ALTER TABLE contracts ALTER enabled TYPE {enabled} USING enabled::integer::{enabled},
                              ALTER key_enabled TYPE {switch} USING key_enabled::integer::{switch};
        ALTER TABLE contracts ALTER enabled SET DEFAULT 1::{enabled}, ALTER key_enabled SET DEFAULT 1::{switch}""")
    company = Company(own_database)
    company.add_station()
    partner = start(Norvata(own_gateway(own_database), company))
    answers = []
    for flag, on, _ in cases:
        own_database.run("UPDATE contracts SET enabled = %s, key_enabled = %s WHERE uid = %s", flag, on, partner.contract.uid)
        answers.append((flag, on, partner.get("/station").status_code))
    assert answers == cases


def test_the_key_check_writes_the_contract_row_out_once(own_gateway, own_database, start):
    """A column whose type has a cast to JSON counts how often the row is written out."""
    own_database.run("""
        CREATE TYPE counted AS ENUM ('counted');
        CREATE TABLE writes (count integer);
        INSERT INTO writes VALUES (0);
        CREATE FUNCTION counted_json(value counted) RETURNS json LANGUAGE plpgsql AS $$
        BEGIN
            UPDATE writes SET count = count + 1;
            RETURN to_json(value::text);
        END $$;
        CREATE CAST (counted AS json) WITH FUNCTION counted_json(counted);
        ALTER TABLE contracts ADD COLUMN counter counted""")
    company = Company(own_database)
    company.add_station()
    partner = start(Norvata(own_gateway(own_database), company))
    own_database.run("UPDATE contracts SET counter = 'counted' WHERE uid = %s", partner.contract.uid)
    for path in ("/station", "/price"):
        before = own_database.value("SELECT count FROM writes")
        assert partner.get(path).status_code == 200
        assert own_database.value("SELECT count FROM writes") - before == 1, path


@pytest.mark.parametrize("route, station_path, refusal, language", [
    ("/price/fwd_request", "/station/prices", [], "ru"),
    ("/price/cb_request", "/callback/prices", {"err": 400, "msg": "Неверные даные в запросе"}, "ru"),
    ("/station/fwd_request", "/station/config", [], None),
    ("/station/cb_request", "/callback/station", {"err": 400, "msg": "Неверные даные в запросе"}, "ru"),
])
def test_a_request_is_relayed(norvata, station, gateway, route, station_path, refusal, language):
    station.record.configure(prices_send_attempts=0, config_send_attempts=0)
    station.reply(station_path, 200, [{"from": "station"}])
    answer = norvata.get(route, stationId=station.number)
    assert (answer.json(), answer.headers.get("Content-Language")) == ([{"from": "station"}], language)
    assert station.wait_for(station_path).json == {"appName": "NORVATA", "proxykey": gateway.node_key,
                                                   "nodekey": station.nodekey, "nodeapikey": station.nodeapikey}
    refused = norvata.get(route)
    assert (refused.status_code, refused.json(), refused.headers["Content-Language"]) == (400, refusal, "ru")


def test_a_relay_repeats_until_200_and_keeps_the_last_body(norvata, station):
    station.record.configure(prices_send_attempts=3, prices_send_pause=-5, prices_send_timeout=0)
    for status, body in [(201, {"first": 1}), (503, b""), (404, b""), (500, {"second": 2}), (200, b"no JSON")]:
        station.reply("/station/prices", status, body, times=1)
    answers = [norvata.get("/price/fwd_request", stationId=station.number) for _ in range(2)]
    assert [(a.status_code, a.json()) for a in answers] == [(404, {"first": 1}), (200, {})]
    assert len(station.calls) == 5


def test_a_requested_push_reaches_the_lists(norvata, station):
    station.prices[92], station.pumps = 49.9, {7: [92]}
    for route in ("/price/cb_request", "/station/cb_request"):
        assert norvata.get(route, stationId=station.number).status_code == 200
    wait_for(lambda: norvata.get("/price").json()[0]["Price"] == 49.9, "the new price")
    wait_for(lambda: norvata.get("/station").json()[0]["Columns"].keys() == {"7"}, "the new pump")


@pytest.mark.parametrize("path", ["/callback/prices", "/callback/station"])
def test_push_refusals(norvata, gateway, path):
    key = gateway.node_key
    for given, body, status in [("wrong", "", 500), (key, "[", 500), ("", "[]", 401), (f",{key}", "[]", 401),
                                (key, "null", 412), (key, "{}", 400), (f"{key},more", "[]", 200)]:
        assert norvata.request("POST", path, {"key": given}, data=body).status_code == status
    assert norvata.get("/callback").status_code == 503


def test_without_a_node_key_nobody_is_a_station(own_gateway, database):
    gateway = own_gateway(database, node_key="")
    assert gateway.post("/api/_norvata/callback/prices?key=,", json=[]).status_code == 401
    assert gateway.post("/api/_norvata/order/cb/complete?apikey=any", json={"id": "1", "vol": 1}).status_code == 401


def with_userinfo(url, userinfo):
    scheme, rest = url.split("://", 1)
    return f"{scheme}://{userinfo}@{rest}"


@pytest.mark.parametrize("quote", ["'", '"'])
def test_a_station_password_with_a_quote_stays_out_of_the_log(norvata, station, finished, quote, log):
    station.record.configure(url=with_userinfo(station.url, f"azs:O{quote}Brien-{new_secret()}"))
    station.nozzle.clear()
    assert norvata.order(station).status_code == 200
    finished()
    assert "Отправка формирования заказа на АЗС" in log.text


def test_a_station_host_with_a_password_stays_out_of_the_log(norvata, station, log):
    address = urllib.parse.urlsplit(station.url)
    station.record.configure(url=None, host=f"azs:{new_secret()}@{address.hostname}", port=address.port,
                             path=address.path or "/")
    assert norvata.get("/ping", stationId=station.number).status_code == 201


def test_a_station_that_quotes_back_the_decoded_password_has_it_masked(norvata, station, log):
    # Escaped every few bytes, so that no run of the password as written is a run of it as sent.
    parts = [new_secret(8) for _ in range(4)]
    password = log.forbid("!".join(parts))
    station.record.configure(url=with_userinfo(station.url, "azs:" + "%21".join(parts)))
    station.reply("/ping", 404, json.dumps({"HTTP": 404, "Description": f"пароль {password} отклонен"}).encode())
    assert norvata.get("/ping", stationId=station.number).status_code == 404
    log.wait_for('"пароль *** отклонен"')


@pytest.mark.parametrize("spelled", [
    # As a script's encodeURIComponent writes it, with its quote raw; as a form writes a blank.
    lambda key: urllib.parse.quote(key, safe="'"),
    lambda key: urllib.parse.quote_plus(key),
])
def test_a_key_that_a_station_quotes_back_however_it_spells_it_is_masked(norvata, station, database, spelled, log):
    pieces = [new_secret(8)[-8:] for _ in range(3)]
    norvata.apikey = f"{pieces[0]}/{pieces[1]}' {pieces[2]}"
    database.run("UPDATE contracts SET apikey = %s WHERE uid = %s", norvata.apikey, norvata.contract.uid)
    for piece in pieces:
        log.forbid(piece)
    description = f"ключ {spelled(norvata.apikey)} отклонен"
    station.reply("/ping", 404, json.dumps({"HTTP": 404, "Description": description}).encode(), times=1)
    assert norvata.get("/ping", stationId=station.number).status_code == 404
    log.wait_for('"ключ *** отклонен"')
