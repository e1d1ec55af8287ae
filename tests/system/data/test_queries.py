"""The query primitives on a real PostgreSQL."""

import pytest

from sim.basics import new_secret
from support import Probe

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


def test_the_database_password_of_the_configuration_stays_out_of_the_log(probe, database, log):
    password = database.profile["dbpass"]
    probe.runInsQuery(sql=f"SELECT '{password}'::integer")
    log.wait_for('invalid input syntax for type integer: "***"')


def test_a_statement_that_may_have_run_is_not_run_again(probe, database):
    database.run("CREATE SEQUENCE runs")
    assert probe.runQuery(sql="SELECT nextval('runs'), pg_terminate_backend(pg_backend_pid())").thrown
    assert probe.runQuery(sql="SELECT last_value FROM runs").out == [{"last_value": "1"}]


# PostgreSQL names the function and line of each fault in CONTEXT, and most often quotes the text around it too.
REPORTING_FUNCTIONS = r"""
CREATE OR REPLACE FUNCTION failing_report(report json) RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
    total numeric := 0;
BEGIN
    total := (report ->> 'sum')::numeric / 0;
    RETURN total;
END $$;
CREATE OR REPLACE FUNCTION failing_statement(planted text) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    EXECUTE format('SELECT 1 / 0 WHERE %L <> ''''', planted);
END $$;
CREATE OR REPLACE FUNCTION failing_json(planted text) RETURNS jsonb LANGUAGE plpgsql AS $$
BEGIN
    RETURN format('{"a": "%s", "b": "\u0000"}', planted)::jsonb;
END $$;
CREATE OR REPLACE FUNCTION failing_cast(planted text) RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
    number integer;
BEGIN
    number := 'not a number'::integer + length(planted);
    RETURN number;
END $$;
CREATE OR REPLACE FUNCTION failing_nested() RETURNS numeric LANGUAGE plpgsql AS $$
BEGIN
    PERFORM failing_report('{"sum": 1}');
    RETURN 0;
END $$;
CREATE OR REPLACE FUNCTION failing_sql() RETURNS integer LANGUAGE sql AS $$
    SELECT 1;
    SELECT 1 / (SELECT count(*)::integer FROM pg_class WHERE false);
$$;
CREATE OR REPLACE FUNCTION noticing(planted text) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    RAISE NOTICE 'noticed' USING DETAIL = 'a detail', HINT = 'a hint';
    EXECUTE format('DROP TABLE IF EXISTS %I', 'absent ' || planted);
END $$;
"""
PLANTED = "planted-7c1e90b4a2d5"


@pytest.fixture
def reporting(database):
    database.run(REPORTING_FUNCTIONS)


@pytest.mark.parametrize("sql, text", [
    ("""SELECT failing_report('{"sum": 7}')""",
     "ERROR:  division by zero\n"
     "CONTEXT:  PL/pgSQL function failing_report(json) line 5 at assignment\n"),
    ("SELECT failing_nested()",
     "ERROR:  division by zero\n"
     "CONTEXT:  PL/pgSQL function failing_report(json) line 5 at assignment\n"
     "PL/pgSQL function failing_nested() line 3 at PERFORM\n"),
    ("SELECT failing_statement($1)",  # Leaves out: SQL statement "SELECT 1 / 0 WHERE 'planted…' <> ''"
     "ERROR:  division by zero\n"
     "CONTEXT:  PL/pgSQL function failing_statement(text) line 3 at EXECUTE\n"),
    ("SELECT failing_json($1)",  # Leaves out: JSON data, line 1: {"a": "planted…", "b": "\u0000...
     "ERROR:  unsupported Unicode escape sequence\n"
     "DETAIL:  \\u0000 cannot be converted to text.\n"
     "CONTEXT:  PL/pgSQL function failing_json(text) line 3 at RETURN\n"),
    ("SELECT failing_cast($1)",  # Leaves out: QUERY:  number := 'not a number'::integer + length(planted)
     'ERROR:  invalid input syntax for type integer: "not a number"\n'
     "INTERNAL POSITION:  11\n"
     "CONTEXT:  PL/pgSQL function failing_cast(text) line 5 at assignment\n"),
    ("SELECT failing_sql()",
     "ERROR:  division by zero\n"
     """CONTEXT:  SQL function "failing_sql" statement 2\n"""),
    ("SELECT 1, 'a' || failing_statement(1)",  # Leaves out: LINE 1: SELECT 1, 'a' || failing_statement(1) and caret
     "ERROR:  function failing_statement(integer) does not exist\n"
     "HINT:  No function matches the given name and argument types. You might need to add explicit type casts.\n"
     "POSITION:  18\n"),
])
def test_a_database_error_names_the_function_and_line_and_quotes_no_text(probe, reporting, sql, text):
    values = [PLANTED] if "$1" in sql else []
    assert probe.runQuery(sql=sql, values=values).thrown == "Ошибка получения данных : " + text


def test_the_log_shows_where_a_database_error_arose(probe, reporting, log):
    probe.runInsQuery(sql="""SELECT failing_report('{"sum": 7}')""")
    log.wait_for("Ошибка добавление записи : ERROR:  division by zero\\n"
                 "CONTEXT:  PL/pgSQL function failing_report(json) line 5 at assignment")


def test_a_bound_value_that_the_database_quotes_in_an_error_is_left_out(own_database, own_gateway):
    own_database.run(f'ALTER DATABASE "{own_database.name}" SET log_parameter_max_length_on_error = -1')
    probe = Probe(own_gateway(own_database))
    # Without the mend: CONTEXT:  unnamed portal with parameters: $1 = 'planted…', $2 = '0'
    outcome = probe.runQuery(sql="SELECT 1 / $2::integer WHERE $1::text <> ''", values=[PLANTED, 0])
    assert outcome.thrown == "Ошибка получения данных : ERROR:  division by zero\n"


def test_a_notice_is_told_as_an_error_is(probe, reporting, log):
    probe.runQuery(sql="SELECT noticing($1)", values=[PLANTED])
    probe.runQuery(sql=r"SELECT set_config('standard_conforming_strings', 'off', true); "
                       r"DO $$ BEGIN PERFORM 'a\b' || ''; END $$")
    notices = [
        "NOTICE:  noticed\\nDETAIL:  a detail\\nHINT:  a hint\\n"
        "CONTEXT:  PL/pgSQL function noticing(text) line 3 at RAISE",
        f'NOTICE:  table "absent {PLANTED}" does not exist, skipping\\n'  # Leaves out: SQL statement "DROP TABLE…"
        "CONTEXT:  PL/pgSQL function noticing(text) line 4 at EXECUTE",
        "WARNING:  nonstandard use of escape in a string literal\\n"  # Leaves out: LINE 1: … and its caret
        "HINT:  Use the escape string syntax for escapes, e.g., E'\\r\\n'.\\nPOSITION:  84",
        "WARNING:  nonstandard use of escape in a string literal\\n"  # Leaves out: QUERY:  SELECT 'a\b' || ''
        "HINT:  Use the escape string syntax for escapes, e.g., E'\\r\\n'.\\nINTERNAL POSITION:  8\\n"
        "CONTEXT:  PL/pgSQL function inline_code_block line 1 at PERFORM",
    ]
    for notice in notices:
        log.wait_for(notice)
    assert not [line for line in log.text.splitlines() if "tvgate/db" in line and
                any(quoting in line for quoting in ["LINE 1:", "QUERY:", 'SQL statement "'])]
