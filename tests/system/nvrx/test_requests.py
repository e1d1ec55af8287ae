"""Dumps, price changes and registration runs, with the sample templates."""

import json
import re

from nvrx.support import failure, station_requests, use_template
from sim.basics import PROJECT, new_secret
from sim.network import Company

PATHS = ["/batch/dumpData", "/pricectl/change", "/postctl/run/delivery"]
NO_DATA = "nullData", "Ошибка получения данных с АЗС"


def switch(station, on):
    station.record.database.run("UPDATE station_links SET active = %s WHERE station_uid = %s", on, station.record.uid)


def test_a_changed_price_shows_in_the_stations_dump(nvrx, station, gateway, log):
    changed = nvrx.change_price(station.number, id_list="92,95", price=45.5, start="2024-06-01")
    assert (changed.status_code, changed.json()) == (200, {"changed": [92, 95]})
    assert "АРТ.='92,95' Цена='45.500000'" in log.text

    dump = nvrx.dump(station.number, {"start": "2024-05-07"}, fwd=1)
    assert dump.headers["Content-Type"] == "application/json"
    assert dump.json() == [{"prodcod": code, "price": 45.5, "settime": "2024-06-01T00:00:00"} for code in (92, 95)]

    keys = {"peerkey": gateway.node_key, "nodekey": station.nodekey, "nodeapikey": station.nodeapikey}
    change, asked = station.calls
    assert asked.target == "/batch/dumpData?apikey=" + ",".join(keys.values())
    assert asked.json == {**keys, "appname": "NVRXDUMP", "type": "prices", "q": asked.json["q"],
                          "qparam": {"shop": station.number, "start": "2024-05-07"}}
    assert "type" not in change.json


def test_a_delivery_is_registered(nvrx, station):
    waybill = {"number": "ТТН-7", "prodcod": 95, "litres": 8000}
    assert [nvrx.register(station.number, data=waybill).json() for _ in range(2)] == [{"registered": 1}, {"registered": 0}]
    assert station.database.rows("SELECT waybill AS number, prodcod, litres FROM pj_deliveries WHERE id_shop = %s",
                                 station.number) == [waybill]


def test_the_central_database_is_dumped_for_own_stations_only(nvrx, station, database, central):
    sample = json.loads((PROJECT / "etc/profiles/central.json").read_text())
    assert central.profile.keys() <= sample.keys()
    switch(station, False)
    dump = nvrx.dump(station.number, {"start": "", "end": "2024-12-31"}, limit=2, offset=1)
    assert [(row["prodcod"], row["price"]) for row in dump.json()] == [(92, 51.2), (95, 55.45)]
    assert not station.calls

    foreign = Company(database).add_station().number
    central.run("SELECT demo.add_station(%s, 0)", foreign)
    for answer in [nvrx.dump(foreign), *station_requests(nvrx, foreign)]:
        assert failure(answer) == (404, "notFound", "Не удалось определить системный идентификатор АЗС")


def test_what_the_central_database_answers(nvrx, station, log):
    def answer_to(sql):
        use_template(nvrx, sql)
        return nvrx.dump(station.number)

    assert answer_to("SELECT json_build_object('a', 1)").text == '{"a":1}'
    assert answer_to("SELECT generate_series(1, 2)").text == "[1,2]"
    assert failure(answer_to("SELECT 1")) == (400, "badJson", "Получены не верные данные из БД ЗТР")
    for sql in ("SELECT 1 WHERE false", "SELECT NULL", "SELECT 'null'"):
        assert failure(answer_to(sql)) == (404, "dbNoDataFound", "Данные отсутствуют")
    status, code, text = failure(answer_to("SELECT 1 / 0"))
    assert (status, code) == (500, "internalError") and re.match("Ошибка получения данных : .*division by zero", text)
    assert "Данные отсутствуют [HTTP/404]" in log.text


def test_a_faulty_profile_fails_only_the_central_dump(nvrx, station, gateway, central):
    def profile(**members):
        return gateway.write_profile(central, **members)

    (nvrx.templates / "broken.json").write_text("{} x")
    for name, expected in [
        ("missing.json", (500, "ioError", "Нет доступа к профилю подключения")),
        (f"{nvrx.templates.name}/broken.json", (500, "badJson", "Ошибка в формате файла профиля подключения")),
        (profile(dbname=""), (400, "badValue", "Ошибка профиля подключения (не задано имя БД)")),
        (profile(dbuser=""), (400, "badValue", "Ошибка профиля подключения (пользователь БД не определен)")),
        (profile(dbname="nowhere"), (500, "internalError", "Ошибка подключения к БД ЗТР")),
    ]:
        nvrx.contract.configure(ztr_profile=name)
        assert failure(nvrx.dump(station.number)) == expected
        assert nvrx.dump(station.number, fwd=1).status_code == 200


def test_bad_requests_are_refused(nvrx, station):
    shop = station.number
    for answer, code, text in [
        (nvrx.post("/batch/get", data="{"), "badJson", "Ошибка обработки параметров запроса"),
        (nvrx.post("/pricectl/change"), "badJson", "Ошибка обработки параметров запроса"),
        (nvrx.post("/postctl/run/x", data="null"), "badJson", "Неверные данные параметров запроса"),
        (nvrx.dump("", type=""), "badRequest", "Не указан тип запрашиваемых данных"),
        (nvrx.dump(""), "badRequest", "Не указан идентификатор АЗС"),
        (nvrx.dump(shop, {"start": []}), "badRequest", "Не период для получения данных"),
        (nvrx.post("/pricectl/change", json=[shop]), "badJson", "Не указан идентификатор АЗС"),
        (nvrx.change_price(shop, id_list=[92]), "badJson", "Не указан артикул товара"),
        *[(nvrx.change_price(shop, price=price), "badJson", "Не верно указана цена товара")
          for price in (None, "x", -0.01, -1e-9, "nan", "inf", "1e999")],
        (nvrx.register(shop, type=""), "badJson", "Не указан тип выполняемого запроса"),
        (nvrx.register(shop, type="DELIVERY"), "badJson", "Данные запроса не соответствуют выполняемому типу"),
        (nvrx.register(shop, data=[]), "badJson", "В Данных запроса отсутствует блок данных для регистрации"),
    ]:
        assert failure(answer) == (400, code, text)
    assert not station.calls
    assert nvrx.change_price(shop, price=0).status_code == 200


def test_permission_flags(nvrx, station):
    flags = ["allow_prices_query", "allow_pricectl", "allow_postctl", "allow_postctl_run_delivery"]
    for of_key, of_station, expected in [  # The central dump, the station's, a price change, a registration run.
        (None, None, [403, 403, 200, 403]),
        (True, None, [200, 200, 200, 403]),
        (False, None, [403, 403, 403, 403]),
        (False, True, [403, 200, 200, 200]),
        (True, False, [200, 403, 403, 403]),
    ]:
        nvrx.contract.configure(**dict.fromkeys(flags, of_key))
        station.record.configure(**dict.fromkeys(flags, of_station))
        answers = [nvrx.dump(station.number), *station_requests(nvrx, station.number)]
        assert [answer.status_code for answer in answers] == expected
    assert [failure(answer)[1:] for answer in answers[2:]] == [
        ("notAcceptable", "Выполнение операции переоценки запрещено"),
        ("notAcceptable", "Выполнение операций передачи данных для регистрации на АЗС запрещено")]
    station.record.configure(allow_postctl=True)
    assert "для типа 'delivery' запрещено" in failure(nvrx.register(station.number))[2]


def test_a_station_must_be_switched_on_and_have_an_address(nvrx, station):
    def refusal():
        return failure(nvrx.change_price(station.number))

    no_url = "Не указан URL АЗС для перенаправления запроса (отсутствует {} АЗС)"
    station.record.configure(url=None, host=None)
    switch(station, False)
    assert refusal() == (405, "notAcceptable", "АЗС отключена от системы")
    switch(station, True)
    assert refusal() == (405, "badValue", no_url.format("ip адрес"))
    station.record.configure(host="127.0.0.1")
    assert refusal() == (405, "notAcceptable", no_url.format("путь сервисов"))
    nvrx.contract.configure(peer_port=station.port, peer_root="/")
    assert nvrx.change_price(station.number).status_code == 200


def test_a_stations_failure_is_passed_on_and_never_repeated(nvrx, station):
    for path in PATHS:
        station.reply(path, 404, b"{ no json", times=1)
        station.reply(path, 200, times=1)
        station.drop(path, times=1)
    assert [(a.status_code, a.text) for a in station_requests(nvrx, station.number)] == [(404, "{ no json")] * 3
    assert [failure(a) for a in station_requests(nvrx, station.number)] == [(s, *NO_DATA) for s in (500, 200, 200)]
    assert [failure(a) for a in station_requests(nvrx, station.number)] == [(500, *NO_DATA)] * 3
    assert [call.path for call in station.calls] == PATHS * 3


def test_a_silent_station_is_given_its_timeout(nvrx, station):
    nvrx.contract.configure(send_nvrxdump_timeout=600)
    station.record.configure(send_nvrxdump_timeout=1)
    station.hold("/pricectl/change")
    assert failure(nvrx.change_price(station.number)) == (500, *NO_DATA)


def test_a_long_body_is_sent_whole_and_logged_in_part(nvrx, station, log):
    assert nvrx.register(station.number, data={"number": "7" * 2000, "prodcod": 95, "litres": 1}).status_code == 200
    shown, length = re.search(r"DATA \['(.*) \.\.\.'\] len=(\d+)", log.text).groups()
    assert (len(shown.encode()), int(length)) == (1024, len(station.calls[0].body))


def test_a_token_or_a_password_in_the_path_stays_out_of_the_log(nvrx, station, log):
    # The channel of a run is named after its path.
    log.forbid(nvrx.token)
    for run_type in (nvrx.token, f"password={new_secret()}"):
        nvrx.register(station.number, run_type=run_type)
    assert "/postctl/***]" in log.text and "/postctl/password=***]" in log.text


def test_a_false_token_hides_no_more_than_itself(nvrx, station, log):
    payload = "1'; DROP TABLE orders; --"
    assert nvrx.post("/pricectl/change", authorization=f"Bearer x{payload}", json={"shop": payload}).status_code >= 400
    log.wait_for(json.dumps({"shop": payload}, separators=(",", ":")))
