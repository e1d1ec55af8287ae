"""What a partner's credentials open, and when they stop opening it."""

from types import SimpleNamespace

import pytest

from drills.routes import PLUGIN_ROUTES
from drills.test_bad_input import send
from sim.network import Company

# The console's users log in with a name and a password: no contract key opens it.
WITHOUT_A_KEY = {"DASHBOARD"}
KEYED = {api: routes for api, routes in PLUGIN_ROUTES.items() if api not in WITHOUT_A_KEY}

# Stations' routes (events, pushes, an order's key) and logins, which open with other credentials too.
NOT_THE_PARTNERS = ("/callback/", "/cb/", "/auth")


def the_partners(route):
    # Kerova's cancel route answers 500 whatever it gets.
    return not any(part in route.url for part in NOT_THE_PARTNERS) and not route.url.endswith("/cancel")


@pytest.mark.parametrize("application", KEYED.values(),
                         ids=lambda application: application.__name__)
def test_a_switched_off_key_opens_none_of_its_partners_routes(application, start, database, gateway, central):
    company = Company(database)
    world = SimpleNamespace(gateway=gateway, company=company, central=central, start=start, databases=[])
    routes = [route for route in application(world) if the_partners(route)]

    def answers(switch):
        database.run("UPDATE contracts SET key_enabled = %s WHERE company_uid = %s", switch, company.uid)
        return [(route.url, send(route)) for route in routes]

    refused, let_in = answers(False), answers(True)
    assert [(url, answer.status, answer.body[:200]) for url, answer in refused if answer.status < 400] == []
    assert [(url, answer.status) for url, answer in let_in if answer.status in (401, 403, 404, 501)] == []
