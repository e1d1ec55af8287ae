"""Hostile values in every place of every request."""

import http.client
import json
from dataclasses import replace
from types import SimpleNamespace
from urllib.parse import quote, urlsplit

import pytest

from drills.routes import APPLICATIONS
from sim.network import Company

LONG_TEXT = b"x" * 2**20
LONGEST_IN_HEAD = 4000  # More is refused before it reaches a route.
DROP = b"; DROP TABLE canary; --"

TEXTS = [b"", b"'" + DROP, b"')" + DROP, b"\\'\"$$*/" + DROP, b"1" + DROP, b"a\0b", b"\xff\xc3(", b"a\r\nX-Injected: 1",
         b"../../etc/passwd", b"%s{}{0}", b"-1", b"9" * 40, b"1e999", b"NaN", LONG_TEXT]
UNHELD_NUMBER = b"9" * 400  # JSON, which no type holds.
JSON_VALUES = [b"null", b"true", b"[]", b"[null]", b"{}", b"-1", b"0.5", b"1e308", b"1e999", b"9" * 40, UNHELD_NUMBER,
               b"[" * 100_000 + b"]" * 100_000,
               *(json.dumps(text.decode("latin-1"), ensure_ascii=False).encode("latin-1") for text in TEXTS)]
HOLE = "\N{SNOWMAN}"


def with_holes(value):
    """Copies of a JSON value, each with a hole in another place."""
    yield HOLE
    if isinstance(value, dict):
        yield from ({**value, name: holed} for name in value for holed in with_holes(value[name]))
    elif isinstance(value, list) and value:
        yield from ([holed, *value[1:]] for holed in with_holes(value[0]))


def encoded(body):
    return json.dumps(body, default=lambda make: make()).encode()


def spoiled(route):
    """Copies of a request, each with one hostile value in one place."""
    for text in (text[:LONGEST_IN_HEAD] for text in TEXTS):
        yield from (replace(route, query={**route.query, name: text}) for name in route.query)
        yield from (replace(route, parts=[*route.parts[:at], text, *route.parts[at + 1:]]) for at in range(len(route.parts)))
        if b"\n" not in text:
            yield from (replace(route, headers={**route.headers, name: text}) for name in route.headers)
    if route.body is not None:
        for body in with_holes(route.body):
            yield from (replace(route, body=encoded(body).replace(encoded(HOLE), value)) for value in JSON_VALUES)


def send(route):
    def escaped(value):
        return quote(value if isinstance(value, bytes) else str(value), safe="")

    url = urlsplit(route.url.format(*map(escaped, route.parts)))
    query = "&".join(f"{escaped(name)}={escaped(value)}" for name, value in route.query.items())
    body = route.body if route.body is None or isinstance(route.body, bytes) else encoded(route.body)
    connection = http.client.HTTPConnection(url.netloc, timeout=120)
    try:
        connection.request("GET" if body is None else "POST", f"{url.path}?{query}", body,
                           {"Content-Type": "application/json", **route.headers})
        answer = connection.getresponse()
        return SimpleNamespace(status=answer.status, headers=answer.headers, body=answer.read())
    finally:
        connection.close()


@pytest.mark.parametrize("application", APPLICATIONS, ids=lambda application: application.__name__)
def test_hostile_values_get_an_orderly_answer_and_harm_nothing(application, start, postgres, own_database, own_gateway):
    gateway = own_gateway(own_database, {"logging.level": "info", "tvon.debug_sql_query": False, "tvon.debug_sql_data": False})
    central = postgres.create_database(f"central_of_{application.__name__}", "central")
    world = SimpleNamespace(gateway=gateway, company=Company(own_database), central=central, start=start,
                            databases=[own_database, central])
    routes = application(world)
    for database in world.databases:
        database.run("CREATE TABLE canary AS SELECT 1 AS alive")

    for route in routes:
        assert send(route).status not in (401, 403, 405), f"the drill is not let in at {route.url}"
        for request in spoiled(route):
            answer = send(request)
            what = f"{str(request)[:1000]} got {answer.status} {answer.body[:300]}"
            assert "X-Injected" not in answer.headers and b"root:" not in answer.body, what
            if answer.body and "json" in answer.headers.get("Content-Type", ""):
                json.loads(answer.body.decode(), parse_constant=pytest.fail)
        if route.body is not None:
            # The sender's fault, wherever it stands: refused as the route refuses a body of no use.
            refused = send(replace(route, body=b"null")).status
            for body in with_holes(route.body):
                request = replace(route, body=encoded(body).replace(encoded(HOLE), UNHELD_NUMBER))
                assert send(request).status == refused, f"{str(request)[:300]} is not refused as the body null"

    assert [database.value("SELECT alive FROM canary") for database in world.databases] == [1] * len(world.databases)
    assert gateway.stop() == 0
    assert not [line[:500] for line in gateway.log().splitlines() if "Необработанное исключение" in line]
