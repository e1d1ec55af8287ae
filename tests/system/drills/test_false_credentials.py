"""A caller's false word is its own: a credential in a place that its route does not read hides nothing of its lines
once the route has looked up the one it reads."""

import re
from dataclasses import replace
from types import SimpleNamespace

import pytest

from drills.routes import APPLICATIONS
from drills.test_bad_input import send
from sim.basics import wait_for
from sim.network import Company

# A word of every line that the gateway writes: given as a key, it must not take the gateway's name out of the log.
FALSE = "tvgate"
PLACES = {"apikey": FALSE, "key": FALSE}
HEADERS = {"X-API-Key": FALSE, "Authorization": f"Bearer {FALSE}"}


def beside_its_own(route):
    """The request with a false credential in each place beside the one that it gives."""
    return replace(route, query={**{name: value for name, value in PLACES.items() if name not in route.query}, **route.query},
                   headers={**{name: value for name, value in HEADERS.items() if name not in route.headers},
                            **route.headers})


QUIET_POLLS = 30
# Reads its credential, and answers without looking it up: all that the request gives stays hidden.
LOOKS_NOTHING_UP = ("/refueling/prepaid/{}/cancel",)
ORDER_IDS = ("order_Id", "orderid", "Id", "id")
STATION_KEYS = ("nodekey", "nodeapikey")


def refused_after_its_look_up(route):
    """The request, with its own credential, of an order that is not there, or with the station's keys false: its
    route looks its credential up, and then refuses it."""
    if isinstance(route.body, dict):
        named = [name for name in ORDER_IDS if name in route.body]
        if named:
            yield replace(route, body={**route.body, **{name: "nothing" for name in named}})
        if "," in route.headers.get("X-API-Key", ""):
            # A station's list of keys, which the body overrides with a word of the route's lines that the request
            # gives nowhere else.
            word = channel(route).strip("/")
            yield replace(route, body={**route.body, **{name: word for name in STATION_KEYS}})
    if route.parts and all(str(part).isdigit() or "-" in str(part) for part in route.parts):
        # A station's number or an order's id, of the same form, that names none.
        yield replace(route, parts=["99999" if str(part).isdigit() else "N-0" for part in route.parts])


def quiet(gateway):
    """Once what earlier requests do after their answers has stopped writing, so that their lines are not taken for
    those of the next."""
    sizes = []

    def unchanged():
        sizes.append(gateway.log_file.stat().st_size)
        return len(sizes) > QUIET_POLLS and len(set(sizes[-QUIET_POLLS:])) == 1

    wait_for(unchanged, "the log to go quiet")


def channel(route):
    """Where the route's own lines are written, beside those of its database calls: a plug-in's under its API name, the
    server's under its first segment."""
    api = re.search(r"/api/_([^/]+)/", route.url)
    return f"/{api[1].upper()}/" if api else "/" + route.url.split("/", 3)[-1].split("/")[0]


@pytest.mark.parametrize("application", APPLICATIONS, ids=lambda application: application.__name__)
def test_a_false_credential_beside_a_routes_own_hides_nothing_once_it_is_looked_up(application, start, postgres,
                                                                                   own_database, own_gateway):
    gateway = own_gateway(own_database)
    central = postgres.create_database(f"false_word_of_{application.__name__}", "central")
    world = SimpleNamespace(gateway=gateway, company=Company(own_database), central=central, start=start,
                            databases=[own_database, central])
    hidden_throughout = []
    routes = [route for route in application(world) if not route.url.endswith(LOOKS_NOTHING_UP)]
    for route in [*routes, *(refused for route in routes for refused in refused_after_its_look_up(route))]:
        quiet(gateway)
        since, shown = gateway.log_file.stat().st_size, (f"[{FALSE}{channel(route)}", f"[{FALSE}/db]")
        if isinstance(route.body, dict) and route.body.get(STATION_KEYS[0]) == channel(route).strip("/"):
            shown = shown[:1]  # The lines of its database calls do not show that word.
        send(beside_its_own(route))
        try:
            wait_for(lambda: any(part in gateway.log(since) for part in shown), f"a line of {route.url} that shows {FALSE!r}",
                     seconds=5)
        except TimeoutError:
            hidden_throughout.append(f"{route.url} {route.body}\n{gateway.log(since)[:3000]}")
    assert not hidden_throughout, "\n".join(hidden_throughout)
