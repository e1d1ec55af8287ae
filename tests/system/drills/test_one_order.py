"""A request about one order or one station, in a network of thousands of stations: what it reads, and what it
answers when its key is refused."""

import itertools
import json
import re
from pathlib import Path
from types import SimpleNamespace

import pytest

from drills.routes import PLUGIN_ROUTES, kerova, norvata, nvgoods, nvrx
from drills.test_bad_input import send
from sim.basics import wait_for
from sim.network import Company

NETWORK = 5000
HANDFUL = 32  # One station and its links, which some routes read more than once, and what the route before read
# once it had answered: far below the network.

# The routes that list stations, and so read them all: the ends of their URLs, by application.
STATION_LISTS = {"kerova": ("/petrol-stations",), "petrix": ("/stations",),
                 "console": ("/settings/users", "/order", "/azs/list", "/systypes/order/filters", "/systypes/azs/filters")}

_worlds = itertools.count(1)


def world_of(application, start, postgres, database, gateway):
    central = postgres.create_database(f"central_of_world{next(_worlds)}", "central")
    world = SimpleNamespace(gateway=gateway, company=Company(database), central=central, start=start,
                            databases=[database, central])
    return world, application(world)


def grow(world, count):
    """Stations of the company, beside those that the routes use, each with its address and its services."""
    world.company.database.run("""SELECT demo.add_station(%s, 1900000000 + n, jsonb_build_object('host', 'h' || n))
                                    FROM generate_series(1, %s) n""", world.company.uid, count)
    world.company.database.run("ANALYZE")


def rows_read(database):
    """What every connection has read of the stations and their links so far. The gateway's connections that are idle
    are ended, which hands their counts on: the gateway opens them again when it needs them."""
    database.run("SELECT pg_stat_force_next_flush()")
    wait_for(lambda: not database.value("""SELECT count(*) FROM pg_stat_activity
                                            WHERE datname = current_database() AND application_name = 'tvgate'
                                              AND state <> 'idle'"""), "the gateway's statements to end")
    database.run("""SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity
                     WHERE datname = current_database() AND application_name = 'tvgate' AND state = 'idle'""")
    database.run("SELECT pg_stat_clear_snapshot()")
    return database.value("""SELECT sum(COALESCE(seq_tup_read, 0) + COALESCE(idx_tup_fetch, 0))::bigint
                               FROM pg_stat_user_tables WHERE relname IN ('stations', 'station_links')""")


def lists_stations(application, route):
    return route.url.endswith(STATION_LISTS.get(application.__name__, ()))


@pytest.mark.parametrize("application", PLUGIN_ROUTES.values(), ids=lambda application: application.__name__)
def test_a_request_about_one_order_or_station_reads_a_handful_of_stations(application, start, postgres, own_database,
                                                                           own_gateway):
    gateway = own_gateway(own_database, {"logging.level": "info"})
    world, routes = world_of(application, start, postgres, own_database, gateway)
    grow(world, NETWORK)

    read = {}  # What a route reads once it has answered counts toward the next one.
    for number, route in enumerate(route for route in routes if not lists_stations(application, route)):
        before = rows_read(own_database)
        status = send(route).status
        read[f"{number}: {route.url.format(*route.parts)} ({status})"] = rows_read(own_database) - before
    assert {name: rows for name, rows in read.items() if rows > HANDFUL} == {}


def flipped(sql):
    """A change that undoes itself when made again."""
    return sql, sql


# The ways in which a key is refused: the database is changed for each, and changed back after it.
REFUSALS = {
    "contract off": flipped("UPDATE contracts SET enabled = NOT enabled WHERE company_uid = %(company)s"),
    "key off": flipped("UPDATE contracts SET key_enabled = NOT key_enabled WHERE company_uid = %(company)s"),
    "company off": flipped("UPDATE companies SET enabled = NOT enabled WHERE uid = %(company)s"),
    "service off": flipped("UPDATE tvon_types SET enabled = NOT enabled"),
    "another service": flipped("""UPDATE contracts SET id_tvon = CASE id_tvon WHEN %(other)s THEN %(own)s ELSE %(other)s END
                                   WHERE company_uid = %(company)s AND id_tvon IN (%(own)s, %(other)s)"""),
    "no such key": ("UPDATE contracts SET apikey = apikey || '-gone' WHERE company_uid = %(company)s",
                    "UPDATE contracts SET apikey = left(apikey, -5) WHERE company_uid = %(company)s"),
}

# The routes that read a key without a station, or with the one that the request names, by application, and what
# each of them answers in each way of refusal.
CHANGED = {"norvata": ("/order/{}", "/order/auth", "/order/cb/volume", "/order/cb/message", "/order/cb/cancel",
                       "/order/cb/complete"),
           "kerova": ("/petrol-stations/{}", "/refueling/cb/volume", "/refueling/cb/message", "/refueling/cb/cancel",
                      "/refueling/cb/complete"),
           "nvgoods": ("/sync/groups", "/sync/goods", "/GoodsGroups", "/GoodsList", "/getGoodsImage"),
           "nvrx": ("/batch/get",)}
ANSWERS = json.loads((Path(__file__).parent / "refusals.json").read_text())


def answered(route, answer):
    """Status and body, with what differs from run to run put aside: ids, and the number of the station in the URL."""
    body = re.sub(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", "<uid>", answer.body.decode())
    for part in route.parts:
        body = body.replace(str(part), "{}")
    try:
        body = json.loads(body)
    except ValueError:
        pass
    return [answer.status, body]


@pytest.mark.parametrize("application", [norvata, kerova, nvgoods, nvrx],
                         ids=lambda application: application.__name__)
def test_a_refused_key_gets_the_same_answer_on_every_route_that_reads_one_station_or_none(
        application, start, postgres, own_database, own_gateway):
    gateway = own_gateway(own_database, {"logging.level": "info"})
    world, routes = world_of(application, start, postgres, own_database, gateway)
    own = own_database.value("SELECT id_tvon FROM contracts WHERE company_uid = %s LIMIT 1", world.company.uid)
    other = own_database.value("INSERT INTO tvon_types (api) VALUES ('ELSEWHERE') RETURNING id")
    names = {"company": world.company.uid, "own": own, "other": other}
    changed = [route for route in routes if route.url.endswith(CHANGED[application.__name__])]
    changed = [route for route in changed if route.query.get("fwd") != 1]  # Of the dumps, the central database's.

    got = {}
    with own_database.connect() as connection:
        for case, (change, undo) in REFUSALS.items():
            connection.execute(change, names)
            for route in changed:
                got[f"{case}: {route.url.removeprefix(gateway.url)}"] = answered(route, send(route))
            connection.execute(undo, names)
    assert got == ANSWERS[application.__name__]
