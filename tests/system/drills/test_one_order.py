"""A request about one order or one station, in a network of thousands of stations: what it reads, and what it
answers when its key is refused."""

import json
import re
from pathlib import Path
from types import SimpleNamespace

import pytest

from drills.routes import kerova, norvata, nvgoods, nvrx
from drills.test_bad_input import send
from sim.network import Company


def world_of(application, start, postgres, database, gateway):
    central = postgres.create_database(f"central_of_one_{application.__name__}", "central")
    world = SimpleNamespace(gateway=gateway, company=Company(database), central=central, start=start,
                            databases=[database, central])
    return world, application(world)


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


def answered(answer):
    """Status and body, with the ids that differ from run to run put aside."""
    body = re.sub(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", "<uid>", answer.body.decode())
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
                got[f"{case}: {route.url.removeprefix(gateway.url)}"] = answered(send(route))
            connection.execute(undo, names)
    assert got == ANSWERS[application.__name__]
