"""The query primitives on a real PostgreSQL."""

import pytest

from sim.basics import new_secret

UNTOUCHED = "untouched"


@pytest.mark.parametrize("primitive, sql, count, out", [
    ("runQueryJson", """SELECT '{"a": 1}'""", 1, {"a": 1}),
    ("runQueryJson", "SELECT NULL", 0, []),
    ("runQueryJson", "SELECT 1 WHERE false", 0, []),
    ("runQueryJson", "SELECT 7", 1, UNTOUCHED),
    ("runQueryJson", "VALUES ('[1]'), ('broken'), ('2')", 2, [[1], 2]),
    ("runQueryJson", "SELECT '[1]'; SELECT '[2]'", 1, [2]),
    ("runQueryJson", "DO $$ BEGIN END $$", 0, UNTOUCHED),
    ("runSendQueryJson", "SELECT 7", 1, 7),
    ("runSendQueryJson", "SELECT 1 WHERE false", 0, UNTOUCHED),
    ("runSendQueryJson", "SELECT 1; VALUES (2), (3)", 3, [2, 3]),
    ("runSendQueryJson", "SELECT 1; SELECT 'broken'", 1, []),
    ("runQuery", "SELECT 1 AS a, NULL AS b, '' AS c; SELECT NULL; SELECT true AS d", 3, [{"a": "1"}, None, {"d": "t"}]),
    ("runInsQuery", "DO $$ BEGIN END $$", 1, UNTOUCHED),
    ("runInsQuery", "broken", 0, UNTOUCHED),
    ("getImageData", r"SELECT '\x00ff'::bytea", [0, 255], UNTOUCHED),
    ("getImageData", "SELECT 1 WHERE false", [], UNTOUCHED),
    ("getImageData", "broken", [], UNTOUCHED),
    ("getImageB64Data", "SELECT 'QQ=='", 1, UNTOUCHED),
    ("getImageB64Data", "SELECT NULL", 0, UNTOUCHED),
    ("getImageB64Data", "DO $$ BEGIN END $$", -1, UNTOUCHED),
])
def test_the_shape_of_a_result(probe, primitive, sql, count, out):
    outcome = getattr(probe, primitive)(sql=sql)
    assert (outcome.result, outcome.out) == (count, out)


@pytest.mark.parametrize("primitive", ["runQuery", "runQueryJson", "runSendQueryJson", "getImageB64Data"])
def test_a_failed_query_throws_and_hands_nothing_out(probe, primitive):
    outcome = getattr(probe, primitive)(sql="SELECT '[1]'; SELECT 1 / 0")
    assert outcome.thrown.startswith("Ошибка получения данных : ERROR:  division by zero")
    assert outcome.out == UNTOUCHED


@pytest.mark.parametrize("sql", ["BEGIN; SELECT 1 / 0", "COPY (SELECT 1) TO STDOUT"])
def test_a_connection_that_was_left_in_disorder_serves_the_next_query(probe, sql):
    probe.runQuery(sql=sql)
    assert probe.runQuery(sql="SELECT 1").result == 1


def test_values_are_bound_with_their_types(probe):
    hostile = "'); DROP TABLE orders; --\\"
    outcome = probe.runQuery(sql="SELECT $1 AS text, pg_typeof($2) AS number, $3::json AS json, $4::json IS NULL AS null",
                             values=[hostile, 5, {"a": "'"}, None])
    assert outcome.out == [{"text": hostile, "number": "integer", "json": """{"a":"'"}""", "null": "t"}]
    assert probe.runQueryJson(sql="SELECT $1", values=["cut\0short"]).thrown


def test_a_secret_stays_out_of_the_log_even_when_the_database_quotes_it(probe, log):
    probe.runInsQuery(sql="SELECT $1::integer", values=[{"secret": new_secret()}])
    assert 'invalid input syntax for type integer: "***"' in log.text and "[$1: ***]" in log.text


def test_a_statement_that_may_have_run_is_not_run_again(probe, database):
    database.run("CREATE SEQUENCE runs")
    assert probe.runQuery(sql="SELECT nextval('runs'), pg_terminate_backend(pg_backend_pid())").thrown
    assert probe.runQuery(sql="SELECT last_value FROM runs").out == [{"last_value": "1"}]
