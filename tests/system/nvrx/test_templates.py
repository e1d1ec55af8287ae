"""How a request gets into SQL, and that it never becomes SQL."""

import pytest

from nvrx.support import failure, station_requests, use_template

EMPTY_THE_TABLE = "; DELETE FROM pd_prodprices; --"
HOSTILE = [end + EMPTY_THE_TABLE for end in ("'", "''", "\\'", "$$", "$q$", "*/", "')", "$q$; END $$")] + [
    "'; DELETE FROM pd_prodprices; RAISE NOTICE '", "/*", "$& $1 \\", "_JSON_QUERY_LIMIT_ _JSON_QUERY_PARAMS_",
    "a\r\n  b -- я"]


TEMPLATES = {
    "literal": "SELECT '_JSON_QUERY_PARAMS_'::json",
    "dollar quotes": "SELECT $$_JSON_QUERY_PARAMS_$$::json",
    "comment": "/* for _JSON_QUERY_PARAMS_ */ SELECT '_JSON_QUERY_PARAMS_'::json",
    "nested": """DO $$ BEGIN
           EXECUTE 'CREATE TEMP TABLE asked ON COMMIT DROP AS SELECT ''_JSON_QUERY_PARAMS_''::json';
           EXECUTE $q$ SELECT '_JSON_QUERY_PARAMS_' $q$;
       END $$;
       SELECT * FROM asked""",
    # Without "$" or "/*", but a literal within a literal all the same.
    "nested plain": """DO 'BEGIN RAISE NOTICE ''%'', ''_JSON_QUERY_PARAMS_''; END';
       SELECT '_JSON_QUERY_PARAMS_'::json""",
    # PostgreSQL's own reading of every member, key and value, as text.
    "read as text": """SELECT json_build_object('note', json_object_agg(key, value))
         FROM json_each_text('_JSON_QUERY_PARAMS_'::json -> 'note')""",
}


@pytest.mark.parametrize("sql", TEMPLATES.values(), ids=TEMPLATES.keys())
def test_a_hostile_body_reaches_postgresql_as_the_same_value(nvrx, station, central, sql):
    use_template(nvrx, sql)
    for text in HOSTILE:
        note = {text: text}
        for answer in [nvrx.dump(station.number, {"note": note}), *station_requests(nvrx, station.number, note=note)]:
            assert (answer.status_code, answer.json().get("note")) == (200, note)
    for database in (central, station.database):
        assert database.value("SELECT count(*) FROM pd_prodprices WHERE id_shop = %s", station.number) == 3


@pytest.mark.parametrize("sql", TEMPLATES.values(), ids=TEMPLATES.keys())
def test_a_central_database_that_reads_backslash_escapes_gets_the_same_value(nvrx, station, gateway, lax_central, sql):
    """Where plain literals read backslash escapes, an outer literal would turn the body's escaped quotes back."""
    lax_central.run("SELECT demo.add_station(%s, 0)", station.number)
    nvrx.contract.configure(ztr_profile=gateway.write_profile(lax_central))
    use_template(nvrx, sql)
    answers = {text: nvrx.dump(station.number, {"note": {text: text}}) for text in HOSTILE}
    assert lax_central.value("SELECT count(*) FROM pd_prodprices WHERE id_shop = %s", station.number) == 3
    for text, answer in answers.items():
        assert (answer.status_code, answer.json().get("note")) == (200, {text: text})


def test_a_database_error_quotes_no_part_of_a_pasted_secret(nvrx, station, log):
    """PostgreSQL points at a fault with the statement's text around it, cut short, and here the body is in it."""
    use_template(nvrx, "SELECT '_JSON_QUERY_PARAMS_'::jsonb")
    answer = nvrx.dump(station.number, {"a": nvrx.token, "b": "\u0000"})  # \u0000 cannot be text.
    assert answer.status_code == 500
    log.wait_for("Ошибка получения данных : ERROR:  unsupported Unicode escape sequence")
    assert not [nvrx.token[at:at + 12] for at in range(len(nvrx.token) - 11) if nvrx.token[at:at + 12] in log.text]
    assert "sequence\\nDETAIL:  \\u0000 cannot be converted to text." in log.text  # The detail stays.


def test_lines_are_tidied_and_filled(nvrx, station):
    use_template(nvrx, "-- heading\r\n\r\n \tSELECT \t 1  -- one\n'a -- b'\n'_JSON_QUERY_PARAMS_'\r\n"
                       "_JSON_QUERY_LIMIT_-_JSON_QUERY_OFFSET_")
    raw = '{ "start": "it\'s",\n "shop": "0", "shop": %d }' % station.number
    pasted = '\'{"shop":%d,"start":"it\\u0027s"}\'' % station.number
    for paging, line in [({}, "5000-0"), ({"limit": "7x", "offset": "-2"}, "7- -2"), ({"limit": "x"}, "5000-0")]:
        nvrx.post("/batch/get", data=raw, params={"type": "prices", "fwd": "Yes", **paging})
        assert station.calls[-1].json["q"] == ["SELECT 1 ", "'a ", pasted, line]
    nvrx.change_price(station.number)
    assert station.calls[-1].json["q"][-1] == "_JSON_QUERY_LIMIT_-_JSON_QUERY_OFFSET_"


def test_a_template_that_is_empty_missing_or_not_named(nvrx, station):
    def failures():
        return [failure(answer) for answer in (nvrx.dump(station.number), *station_requests(nvrx, station.number))]

    use_template(nvrx, " \n-- nothing\n")
    assert failures() == [(400, code, "Не верно задан блок запроса") for code in ["badValue"] + ["notAcceptable"] * 3]
    nvrx.contract.configure(sql_path=" /gone/ ")
    assert failures() == [
        (500, "ioError", f"Невозможно открыть файл SQL запроса (файл не найден '{nvrx.templates.parent}/gone/{name}.sql')")
        for name in ("prices", "prices", "change_price", "register_delivery")]
    nvrx.contract.configure(ztr_profile=None, pricectl_change_query=None, postctl_run_delivery_query=None)
    assert failures() == [(404, "notFound", text) for text in ["Не найден профиль доступа к БД ZTR"] * 2 + [
        "Не указан запрос выполнения операции переоценки", "Не указан запрос выполнения операции регистрации данных"]]
    assert not station.calls


def test_a_type_may_name_a_sub_folder_but_never_leave_the_folder(nvrx, station, log):
    (nvrx.templates / "a").mkdir()
    (nvrx.templates / "a/b?.sql").write_text("SELECT '[1]'")
    nvrx.contract.configure(**{"allow_a/b?_query": True, "postctl_run_a/b?_query": "a/b?.sql"})
    station.record.configure(**{"allow_postctl_run_a/b?": True})
    station.reply("/postctl/run/a/b%3F", 200, [2])
    assert nvrx.dump(station.number, type="a/b?").json() == [1]
    assert nvrx.register(station.number, "a/b?").json() == [2]

    # A flag's name is a dotted path, so these would allow the two types below.
    nvrx.contract.configure(**{"allow_a/": {"": {"/prices_query": True}}, "allow_\x1b_query": True})
    station.record.configure(**{"allow_postctl_run_a": {"": {"b": True}}, "allow_postctl_run_\x1b": True})
    for dump_type, run_type in [("a/../prices", "a..b"), ("\x1b", "\x1b")]:
        for fwd in (0, 1):
            assert failure(nvrx.dump(station.number, type=dump_type, fwd=fwd)) == (
                403, "notAcceptable", "Выполнение данного типа запроса запрещено")
        assert failure(nvrx.register(station.number, run_type)) == (
            403, "notAcceptable", f"Выполнение операции передачи данных на АЗС для типа '{run_type}' запрещено")
    assert "\x1b" not in log.text
