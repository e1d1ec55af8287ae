"""What a partner's credentials open, and when they stop opening it."""

import re
from types import SimpleNamespace

import pytest

from drills.routes import PLUGIN_ROUTES, Route, events
from drills.test_bad_input import send
from sim.goods_station import GoodsStation
from sim.kerova import Kerova
from sim.network import Company
from sim.norvata import Norvata
from sim.nvgoods import NvGoods, open_shop
from sim.nvrx import Nvrx
from sim.nvrx_station import SqlStation, create_station_database
from sim.station import Station
from support import NO_PARTNER_PAUSES, NO_STATION_PAUSES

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


# What a partner's key still opens while its company is switched off: Norvata's and Petrix's lists, and Norvata's
# prices.
OPEN_WITH_THE_COMPANY_OFF = {"norvata": ["/price", "/station"], "norvata_dummy": ["/price", "/station"],
                             "petrix": ["/stations"]}


@pytest.mark.parametrize("application", KEYED.values(),
                         ids=lambda application: application.__name__)
def test_a_switched_off_company_leaves_open_only_the_lists_that_the_guide_names(application, start, database, gateway,
                                                                                 central):
    company = Company(database)
    world = SimpleNamespace(gateway=gateway, company=company, central=central, start=start, databases=[])
    routes = [route for route in application(world) if the_partners(route)]
    database.run("UPDATE companies SET enabled = false WHERE uid = %s", company.uid)
    opened = [re.sub(r"^.*?/api/_[^/]+", "", route.url) for route in routes if send(route).status < 400]
    assert opened == OPEN_WITH_THE_COMPANY_OFF.get(application.__name__, [])


@pytest.fixture
def world(start, database, gateway, central):
    return SimpleNamespace(gateway=gateway, company=Company(database), central=central, start=start, databases=[])


def test_stations_get_the_node_key_their_own_keys_and_all_but_nvrxs_the_partners_key(world):
    """What a station learns of each call. Kerova and Petrix ask as Norvata does."""
    gateway = world.gateway
    station = world.start(Station(gateway.url)).register(world.company)
    norvata_partner = world.start(Norvata(gateway, world.company))
    norvata_partner.get("/ping", stationId=station.number)
    own = [gateway.node_key, station.nodekey, station.nodeapikey]
    assert station.calls[-1].query["apikey"].split(",") == [norvata_partner.apikey, *own]

    shop = open_shop(world.central, world.company)
    goods_station = world.start(GoodsStation(gateway.url, shop.prices)).register(world.company)
    app = world.start(NvGoods(gateway, world.company))
    assert app.get("/gasStationGoods", gasStationId=goods_station.number).status_code == 200
    assert goods_station.calls[-1].headers["X-API-Key"].split(",") == [
        app.apikey, gateway.node_key, goods_station.nodekey, goods_station.nodeapikey]

    sql_station = world.start(SqlStation(gateway.url, create_station_database(gateway.database.server)))
    sql_station.register(world.company)
    customer = Nvrx(gateway, world.company, world.central)
    customer.log_in().raise_for_status()
    assert customer.dump(sql_station.number, fwd=1).status_code == 200
    call = sql_station.calls[-1]
    assert call.query["apikey"].split(",") == [gateway.node_key, sql_station.nodekey, sql_station.nodeapikey]
    assert customer.contract.apikey not in f"{call.target} {call.body} {call.headers}"


def test_a_switched_off_key_refuses_its_orders_ends_and_drops_their_readings_and_messages(world, log):
    station = world.start(Station(world.gateway.url)).register(world.company, **NO_STATION_PAUSES)
    station.nozzle.clear()  # The orders keep running.
    norvata_partner = world.start(Norvata(world.gateway, world.company, **NO_PARTNER_PAUSES))
    kerova_partner = world.start(Kerova(world.gateway, world.company, **NO_PARTNER_PAUSES))
    norvata_partner.order(station, "A-1").raise_for_status()
    kerova_partner.order(station, "P-1").raise_for_status()
    kerova_partner.event("pumpReady")
    told = {partner: list(partner.paths) for partner in (norvata_partner, kerova_partner)}
    world.company.database.run("UPDATE contracts SET key_enabled = false WHERE company_uid = %s", world.company.uid)

    answers = [(route.url.rsplit("/", 1)[1], send(route).status)
               for prefix, partner, order in [(f"{norvata_partner.mount}/order/cb", norvata_partner, "A-1"),
                                              (f"{kerova_partner.mount}/refueling/cb", kerova_partner, "P-1")]
               for route in events(world, prefix, partner, order, msg="text", message="text")]
    assert answers == [("volume", 200), ("message", 403), ("cancel", 403), ("complete", 403),
                       ("volume", 200), ("message", 200), ("cancel", 403), ("complete", 403)]
    # Those answered 200 are checked after the answer, refused there, and go no further.
    log.wait_for("Ошибка выполнения передачи статуса заказа : Запрос не прошел проверку", 3)
    assert {partner: list(partner.paths) for partner in told} == told


def test_a_login_with_a_switched_off_key_gets_a_token_that_opens_nothing_until_the_key_is_on(world, log):
    station = world.start(SqlStation(world.gateway.url, create_station_database(world.gateway.database.server)))
    station.register(world.company)
    kerova_partner = world.start(Kerova(world.gateway, world.company))
    customer = Nvrx(world.gateway, world.company, world.central)

    def switch(on):
        world.company.database.run("UPDATE contracts SET key_enabled = %s WHERE company_uid = %s", on, world.company.uid)

    def stations():
        return kerova_partner.request("GET", "/petrol-stations", f"Bearer {log.forbid(kerova_partner.log_in().json()['token'])}")

    def dump():
        customer.log_in().raise_for_status()
        log.forbid(customer.token)
        return customer.dump(station.number)

    switch(False)
    assert [(answer.status_code, answer.text) for answer in (stations(), dump())] == [
        (404, '{"code":"dbNoDataFound","message":"Не удалось получить параметры обслуживания по договору"}'),
        (403, '{"err":{"code":"notAcceptable","msg":"Ошибка получения параметров настроек"}}')]
    switch(True)
    assert [answer.status_code for answer in (stations(), dump())] == [200, 200]


def test_the_node_key_alone_pushes_for_any_station_and_an_events_station_keys_are_not_read(world, database):
    """Nor does the station of an event have to be the order's."""
    station = world.start(Station(world.gateway.url)).register(world.company, **NO_STATION_PAUSES)
    stranger = world.start(Station(world.gateway.url)).register(Company(database))  # No key of any partner has it.
    partner = world.start(Norvata(world.gateway, world.company, **NO_PARTNER_PAUSES))
    station.nozzle.clear()
    partner.order(station, "A-1").raise_for_status()
    partner.notice("fueling")

    key = {"key": world.gateway.node_key}
    pushed = [send(Route(f"{partner.mount}/callback/prices", key, stranger.price_list())).status,
              send(Route(f"{partner.mount}/callback/station", key, [stranger.configuration()])).status]
    reading, message, *_ = events(world, f"{partner.mount}/order/cb", partner, "A-1", nodekey=stranger.nodekey,
                                  nodeapikey="x", message="text")
    message.body = {name: value for name, value in message.body.items() if name != "proxykey"}  # The partner's key alone.
    assert (pushed, send(reading).status, send(message).status) == ([200, 200], 200, 200)
    assert partner.notice("volume")["litre"] == "1.500" and partner.notice("message")
