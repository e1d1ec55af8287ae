"""A database that fails is the gateway's fault on every route: a caller that is told 4xx takes its request, or its key,
for wrong and does not send again."""

from types import SimpleNamespace

import pytest

from drills.routes import APPLICATIONS
from drills.test_bad_input import send
from sim.network import Company

# Every function of a database fails as a look-up does that the server, not the request, is to blame for, and counts
# the call first: a sequence keeps its count when the statement's transaction is undone.
BREAK = """
CREATE SEQUENCE IF NOT EXISTS drill_failed_calls;
DO $drill$
DECLARE
    f record;
    fails CONSTANT text := format(
        'BEGIN PERFORM nextval(%L); RAISE EXCEPTION %L USING ERRCODE = %L; END', 'public.drill_failed_calls',
        'the drill fails this call', '{state}');
BEGIN
    FOR f IN SELECT p.oid, p.prokind, n.nspname, p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
             WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%'
               AND p.prokind IN ('f', 'p') AND p.prorettype <> 'trigger'::regtype
               AND NOT EXISTS (SELECT FROM pg_depend d WHERE d.objid = p.oid AND d.deptype = 'e')
    LOOP
        IF f.prokind = 'p' THEN
            EXECUTE format('CREATE OR REPLACE PROCEDURE %I.%I(%s) LANGUAGE plpgsql AS %L', f.nspname, f.proname,
                           pg_get_function_arguments(f.oid), fails);
        ELSE
            EXECUTE format('CREATE OR REPLACE FUNCTION %I.%I(%s) RETURNS %s LANGUAGE plpgsql AS %L', f.nspname,
                           f.proname, pg_get_function_arguments(f.oid), pg_get_function_result(f.oid), fails);
        END IF;
    END LOOP;
END
$drill$;
"""

# Answer before they look anything up, and then go on working: volumes, Kerova's messages and the stations' pushes.
ANSWER_FIRST = ("/order/cb/volume", "/refueling/cb/volume", "/refueling/cb/message", "/callback/prices",
                "/callback/station")
# Tells whether the database is reached.
STATUS_PAGE = "/status"


def failed_calls(world):
    return sum(database.value("SELECT last_value FROM drill_failed_calls") for database in world.databases)


def set_reachable(world, reachable):
    with world.gateway.database.server.connect("postgres") as maintenance:
        for database in world.databases:
            maintenance.execute(f'ALTER DATABASE "{database.name}" ALLOW_CONNECTIONS {reachable}')
            if not reachable:
                maintenance.execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = %s",
                                    [database.name])


@pytest.mark.parametrize("application", APPLICATIONS, ids=lambda application: application.__name__)
def test_a_look_up_that_fails_for_the_server_is_never_answered_as_the_callers_fault(application, start, postgres,
                                                                                    own_database, own_gateway):
    gateway = own_gateway(own_database, {"logging.level": "info"})
    central = postgres.create_database(f"failing_central_of_{application.__name__}", "central")
    world = SimpleNamespace(gateway=gateway, company=Company(own_database), central=central, start=start,
                            databases=[own_database, central])
    routes = [route for route in application(world) if not route.url.endswith(ANSWER_FIRST)]
    wrong, untouched = [], set()
    for state in ("40001", "57014"):
        for database in world.databases:
            database.run(BREAK.replace("{state}", state))
        for route in routes:
            before = failed_calls(world)
            status = send(route).status
            if failed_calls(world) == before:
                untouched.add(route.url)  # It looks nothing up.
            elif status < 500:
                wrong.append(f"{status} for {route.url} at {state}")
    set_reachable(world, False)
    try:
        wrong += [f"{status} for {route.url} out of reach" for route in routes if not route.url.endswith(STATUS_PAGE)
                  for status in [send(route).status] if status < 500]
    finally:
        set_reachable(world, True)
    assert not wrong, "\n".join(wrong)
    assert len(untouched) < len(routes), "or the drill has shown little"
