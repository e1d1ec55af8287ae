"""The catalogue from the central database to the application: sync, lists and pictures; and a station's stock."""

import base64
import json

import pytest

from sim.basics import new_secret, wait_for
from sim.network import Company
from sim.nvgoods import NvGoods, open_shop
from support import includes

NOT_AUTHORISED = (401, "Запрос не прошел авторизацию")
BLOCKED = (403, "Доступ к сервису заблокирован")
NO_KEY = {"X-API-Key": None}


def names(answer):
    assert answer.status_code == 200
    return [row["name"] for row in answer.json()]


def stand_in(database, signature, body):
    """Replaces a function, as an operator's own database might have it."""
    database.run(f"DROP FUNCTION {signature.split(' RETURNS')[0]}; CREATE FUNCTION {signature} LANGUAGE sql AS $${body}$$")


def test_the_pages_that_need_no_key(app, refusal):
    assert "Плагин : NVGOODS Версия : 1.0" in app.get("").text
    assert app.get("/version").json() == {"apiVersion": "0.1.0"}
    assert app.post("/sync/images", None).json() == {"call": "sync::getGoodsImage()"}
    assert refusal(app.get("/sync")) == (412, "Неверно указан путь запросв")
    for method, path, status in [("POST", "/ping", 200), ("GET", "/ping/l3", 200), ("POST", "/ping/l3", 404),
                                 ("POST", "/GoodsList", 404), ("GET", "/sync/goods", 404)]:
        answer = app.request(method, path, NO_KEY)
        assert (answer.status_code, answer.text) == (status, ""), path


def test_the_catalogue_reaches_the_lists_and_then_only_its_changes_do(app, new_app, shop, central, database):
    includes(app.sync("groups").json(), get=2, read=2, ins=2, upd=0, err=0, ign=0)
    loaded = app.sync("goods").json()
    includes(loaded, get=3, ins=3)
    assert names(app.get("/GoodsGroups")) == ["Напитки", "Автотовары"]
    assert names(app.get("/GoodsList", goodsId=shop.washer)) == ["Стеклоомыватель"]
    assert names(app.get("/GoodsList", groupId=shop.car)) == ["Стеклоомыватель"]
    assert names(app.get("/GoodsList")) == ["Кофе", "Вода 0,5 л", "Стеклоомыватель"]  # Selections left no mark.
    assert names(new_app(Company(database)).get("/GoodsList", force="yes")) == []
    wait_for(lambda: names(app.get("/GoodsList")) == [], "the serial to be noted")

    assert app.sync("goods").json() == {"get": 0, "read": 0, "ins": 0, "upd": 0, "err": 0, "ign": 0}
    central.run("UPDATE udict.gd_list SET title = 'Вода' WHERE id = %s", shop.water)
    includes(app.sync("goods").json(), get=1, ins=0, upd=1)  # A single row arrives without its list.
    assert names(app.get("/GoodsList", serial=f"{loaded['serial']}abc")) == ["Вода"]
    assert len(names(app.get("/GoodsList", force="on"))) == 3
    includes(app.sync("goods", serial=0).json(), get=3, upd=0)
    includes(app.sync("goods", force=True).json(), get=3, upd=3)


def test_a_sync_selects_by_its_filter_and_skips_nothing_for_the_next_one(app, shop, database):
    includes(app.sync("groups", groupId=shop.car).json(), ins=1)
    includes(app.sync("groups").json(), ins=1)
    includes(app.sync("goods", Id=shop.water, max_ean=1).json(), ins=1)
    assert app.get("/GoodsList", goodsId=shop.water).json()[0]["barcodes"] == ["2000000000015"]
    database.run("UPDATE paymaps SET enabled = false WHERE contract_uid = %s", app.contract.uid)
    includes(app.sync("goods", groupId=shop.car).json(), get=0)
    includes(app.sync("goods").json(), get=2, ins=1)


def test_who_may_start_a_sync(app, new_app, company, shop, central, database, gateway, refusal):
    def sync(headers, **body):
        return app.post("/sync/groups", body, headers={**NO_KEY, **headers})

    control = {"X-CTRLKEY": new_secret()}
    root, key = company.path.lower(), {"X-API-Key": app.apikey}
    assert refusal(sync(control, root=root)) == (401, "Ошибка авторизации приложения (ctl)")
    company.configure(ctrlkey=control["X-CTRLKEY"])
    below = company.add_subsidiary()
    open_shop(central, below)
    for answer, expected in [
        (app.request("POST", "/sync/goods"), (500, "Ошибка обработки запроса синхронизации Справочника Товаров")),
        (app.request("POST", "/sync/groups", data="null"), (412, "Неверные данные запроса синхронизации групп товаров")),
        (sync(control), (400, "Не указан путь корневого узла синхронизации")),
        (sync({}, root=root), (401, "Ошибка авторизации приложения")),
        (sync({"X-CTRLKEY": new_secret()}, root=root), (401, "Ошибка авторизации приложения (ctl)")),
        (sync(control, root=below.path), (404, "Не найдены данные договора обслуживания")),
        (sync(key), (400, "Ошибка получения данных организации")),
        (sync({}, root=root, apikey=new_secret()), NOT_AUTHORISED),
        (sync(key, root=Company(database).path), BLOCKED),
        (sync({"X-API-Key": new_app(below.add_subsidiary()).apikey}, root=root), BLOCKED),
    ]:
        assert refusal(answer) == expected
    includes(sync(control, root=root).json(), ins=2)
    includes(sync({}, root=below.path, apikey=app.apikey).json(), ins=2)

    app.contract.configure(ztr_profile=None)
    assert refusal(app.sync("groups")) == (404, "Не найден профиль доступа к БД для синхронизации")
    company.configure(ztr_profile=gateway.write_profile(central, dbname="missing"))
    assert refusal(app.sync("groups")) == (500, "Ошибка подключения к БД ЗТР")
    app.contract.configure(ztr_profile=gateway.write_profile(central))
    assert app.sync("groups").status_code == 200


def test_a_sync_whose_members_are_in_the_query_is_refused_and_the_log_says_why(app, log, refusal):
    """They belong in the JSON body. The refusal stays as it was; the log adds what was wrong."""
    unreadable = "Ошибка обработки запроса синхронизации групп товаров"
    for query, body, reason in [({"root": app.company.path}, None, "Тело запроса пусто, а параметры строки запроса не читаются"),
                                ({}, "root=x", "Тело запроса не является JSON [")]:
        assert refusal(app.request("POST", "/sync/groups", params=query, data=body)) == (500, unreadable)
        log.wait_for(f"error [tvgate/NVGOODS/sync/groups] {reason}")


def test_what_other_databases_may_answer(start, own_gateway, own_database, postgres, refusal):
    gateway, central = own_gateway(own_database), postgres.create_database("odd_central", "central")
    app = start(NvGoods(gateway, Company(own_database), ztr_profile=gateway.write_profile(central)))

    def sync(rows):
        stand_in(central, "mpays.mf_goods_rowgroups(json) RETURNS json", f"SELECT '{json.dumps(rows)}'::json")
        return app.sync("groups")

    includes(sync([{"rootpath": "NOWHERE", "id": 1}]).json(), get=1, ins=0, err=1)
    assert refusal(sync({"error": {"code": 403}})) == (403, "Ошибка получения данных")
    assert refusal(sync({"error": {"code": 200}})) == (500, "Ошибка получения данных")

    stand_in(own_database, "tvon._goods_load_group(json, boolean) RETURNS json", "SELECT $1->'result'")
    stored = {"result": {"ins": 1, "err": "2", "serial": 9}}
    assert sync([None, 5, stored]).json() == {"get": 3, "read": 3, "ins": 1, "upd": 0, "err": 2, "ign": 2, "serial": 9}
    for lost in ({}, {"result": 7}):
        broken = sync([stored, lost, stored])
        assert refusal(broken) == (404, "Ошибка получения результата обновления данных")
        includes(broken.json(), get=3, read=2, ins=1, err=3, serial=None)

    stand_in(own_database, "_goods_json_groups(json) RETURNS json", "SELECT ($1->>'groupId')::json")
    for rows, status, body in [([1, None, 2], 200, [1, 2]), ({"error": {"code": "409"}}, 409, None),
                               ({"error": {"code": 42}}, 500, None), ({"error": {"code": 600}}, 500, None)]:
        answer = app.get("/GoodsGroups", groupId=json.dumps(rows))
        assert (answer.status_code, answer.json()) == (status, body or rows)
    assert refusal(app.get("/GoodsGroups", groupId="5")) == (404, "Ошибка получения данных")

    stand_in(own_database, "tvon._goods_Id_StatusInfo(json) RETURNS json",
             "SELECT json_build_object('error', json_build_object('code', $1->'goodsId'))")
    for code, status in [(409, 409), (200, 500)]:
        assert refusal(app.get("/getGoodsImage", goodsId=code)) == (status, "Ошибка получения данных о товаре")


def test_a_picture_is_fetched_once_and_outlives_the_central_database(app, new_app, shop, central, database, refusal, log):
    def picture(**params):
        answer = app.get("/getGoodsImage", goodsId=shop.coffee, **params)
        return answer.headers["Content-Type"], base64.b64decode(answer.text)[:4]

    def replace_with(content):
        central.run("UPDATE udict.gd_list_img SET imgfield = %s WHERE id_list = %s", content, shop.coffee)

    app.sync("goods")
    assert picture() == ("image/png", b"\x89PNG")
    replace_with(b"GIF89a")
    assert picture() == ("image/png", b"\x89PNG")
    assert picture(force=1) == ("image/gif", b"GIF8")
    replace_with(b"\xff\xd8\xff\xe0")
    app.sync("goods")
    assert picture() == ("image/jpeg", b"\xff\xd8\xff\xe0")

    profile = database.value("SELECT params->>'ztr_profile' FROM contracts WHERE uid = %s", app.contract.uid)
    app.contract.configure(ztr_profile="missing.json")
    assert picture(force=1) == ("image/jpeg", b"\xff\xd8\xff\xe0")
    log.wait_for("Невозможно открыть профиль подключения")
    app.contract.configure(ztr_profile=profile)

    replace_with(b"BM")
    for caller, params, expected in [
        (app, {"goodsId": shop.coffee, "force": 1}, (404, "Получены данные не поддерживаемого формата")),
        (app, {"goodsId": shop.water, "force": 1}, (404, "Отсутствуют данные")),
        (app, {"goodsId": "abc"}, (400, "Ошибка в параметпах запроса")),
        (new_app(Company(database)), {"goodsId": shop.coffee, "force": 1}, (404, "Товар не найден")),
    ]:
        assert refusal(caller.get("/getGoodsImage", **params)) == expected


@pytest.mark.parametrize("path", ["/GoodsGroups", "/GoodsList", "/getGoodsImage", "/gasStationGoods"])
def test_a_key_must_be_an_enabled_one_of_this_service(app, station, company, database, refusal, path):
    def asked_with(key):
        return refusal(app.request("GET", path, {"X-API-Key": key}, params={"goodsId": 1, "gasStationId": station.number}))

    assert asked_with(None) == (401, "Не задан ключ авторизации запроса")
    assert asked_with(new_secret()) == asked_with(company.add_contract("NORVATA").apikey) == NOT_AUTHORISED
    database.run("UPDATE contracts SET enabled = false WHERE uid = %s", app.contract.uid)
    assert asked_with(app.apikey) == BLOCKED


def test_the_stock_is_the_stations_own_answer(app, station, shop, gateway, database, refusal, log):
    answer = app.post("/gasStationGoods?gasStationId=1", {"gasStationId": station.number}, headers={"X-Request-ID": "r-1"})
    assert answer.json()[0] == {"id": shop.coffee, "count": 10, "price": 150}
    call = station.calls[0]
    includes(call.json, id_shop=str(station.number), appName="NVGOODS", payments=[7], **{"x-request-id": "r-1"})
    assert call.headers["X-API-Key"].split(",") == [app.apikey, gateway.node_key, station.nodekey, station.nodeapikey]
    assert call.headers["X-Request-ID"] == "r-1"
    log.wait_for("Ответ на запрос получения остатков Товаров на АЗС [HTTP/200] [X-Request-ID:'r-1']")

    foreign = Company(database).add_station(url=station.url)
    assert refusal(app.get("/gasStationGoods")) == (400, "Не задан идентификатор АЗС")
    assert refusal(app.get("/gasStationGoods", gasStationId=foreign.number))[0] == 404
    assert len(station.calls) == 1


@pytest.mark.parametrize("status, body, calls, answered, text", [
    (500, {"a": 1}, 3, 500, '{"a":1}'),
    (502, b"", 3, 502, "Ошибка соединения с АЗС"),
    (503, {"a": 1}, 1, 503, '{"a":1}'),
    (200, [None, {"a": 1}, None], 1, 200, '[{"a":1}]'),
    (200, b"OK", 1, 500, "Ошибка в обработке полученных данных с АЗС"),
])
def test_only_500_and_502_are_repeated(app, station, status, body, calls, answered, text):
    app.contract.configure(send_fwd_attempts=3)
    station.reply("/station/goods", status, body)
    answer = app.get("/gasStationGoods", gasStationId=station.number)
    assert (answer.status_code, len(station.calls)) == (answered, calls)
    assert text in answer.text


@pytest.mark.parametrize("of_station, of_key, calls", [
    ({"send_fwd_attempts": 2}, {"send_fwd_stationGoods_attempts": 3}, 3),
    ({"send_fwd_attempts": 2}, {"send_fwd_attempts": 3}, 2),
    ({"send_fwd_attempts": -1, "send_timeout": 0}, {"send_fwd_attempts": "3"}, 3),
    ({"send_attempts": 3}, {}, 1),
    ({"send_fwd_attempts": 0}, {"send_fwd_attempts": 3}, 1),
    ({}, {"ip_protocol": 6, "ip_fwd_protocol": 4}, 0),
])
def test_the_most_specific_send_setting_wins(app, station, refusal, of_station, of_key, calls):
    station.record.configure(url=f"http://localhost:{station.port}", **of_station)
    app.contract.configure(**of_key)
    station.drop("/station/goods")
    status, text = refusal(app.get("/gasStationGoods", gasStationId=station.number))
    assert (status, text.split(":")[0], len(station.calls)) == (502, "Ошибка перенаправления запроса ", calls)


def test_a_false_key_beside_the_key_that_a_sync_reads_hides_nothing_once_it_is_looked_up(app, company, log):
    """A sync reads its key in the body, or the company's control key: the query's key is then the caller's word."""
    control = {"X-CTRLKEY": new_secret()}
    company.configure(ctrlkey=control["X-CTRLKEY"])
    for headers, body in [(NO_KEY, {"apikey": app.apikey}), ({**NO_KEY, **control}, {})]:
        answer = app.request("POST", "/sync/groups", headers, params={"apikey": "tvgate"},
                             json={"root": company.path, **body})
        assert answer.status_code == 200
    answered = "/NVGOODS/sync/groups] Ответ на запрос синхронизации"
    log.wait_for(answered, 2)
    assert log.text.count("[tvgate" + answered) == 2
    # A false control key is compared at once: it is the caller's word, and hides nothing of the refusal.
    answer = app.request("POST", "/sync/groups", {**NO_KEY, "X-CTRLKEY": "tvgate"}, json={"root": company.path})
    assert answer.status_code == 401
    log.wait_for("/NVGOODS/sync/groups] Ошибка авторизации приложения (ctl)")
    assert "[tvgate/NVGOODS/sync/groups] Ошибка авторизации приложения (ctl)" in log.text
