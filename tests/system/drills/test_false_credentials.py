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
    for route in application(world):
        since, shown = gateway.log_file.stat().st_size, (f"[{FALSE}{channel(route)}", f"[{FALSE}/db]")
        send(beside_its_own(route))
        try:
            wait_for(lambda: any(part in gateway.log(since) for part in shown), f"a line of {route.url} that shows {FALSE!r}",
                     seconds=5)
        except TimeoutError:
            hidden_throughout.append(f"{route.url}\n{gateway.log(since)[:3000]}")
    assert not hidden_throughout, "\n".join(hidden_throughout)
