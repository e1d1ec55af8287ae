"""Every route that takes input, each with a request that passes its authorisation. The bad-input drill spoils these."""

import itertools
from dataclasses import dataclass, field

from sim.central import Node
from sim.console import ADMINISTRATOR, ConsoleUser
from sim.goods_station import GoodsStation
from sim.kerova import Kerova
from sim.norvata import Norvata
from sim.nvgoods import NvGoods, open_shop
from sim.nvrx import Nvrx
from sim.nvrx_station import SqlStation, create_station_database
from sim.petrix import Petrix
from sim.station import Station
from support import NO_PARTNER_PAUSES, NO_STATION_PAUSES

_order_numbers = itertools.count(1)


def new_id():
    """Stands in a body for an id that is new with every request."""
    return f"D-{next(_order_numbers)}"


@dataclass
class Route:
    """A POST when it has a body. `parts` fill the braces of `url`."""
    url: str
    query: dict = field(default_factory=dict)
    body: object = None
    headers: dict = field(default_factory=dict)
    parts: list = field(default_factory=list)


def fuel_station(world):
    return world.start(Station(world.gateway.url)).register(world.company, **NO_STATION_PAUSES)


def pushes(world, mount, station, configuration):
    key = {"key": world.gateway.node_key}
    return [Route(f"{mount}/callback/prices", key, station.price_list()[:1]),
            Route(f"{mount}/callback/station", key, configuration)]


def events(world, prefix, partner, order_id, **members):
    event = {"id": str(partner.contract.order(order_id)["id"]), "orderid": order_id, "proxykey": world.gateway.node_key,
             "trannum": "1", "vol": "1.5", "sum": "75", "TimeUTC": 1700000000, "StationDateEnd": "2024-01-01T10:00:00",
             "Status": "StationCanceled", "StationStatus": "StationCanceled", "reason": "none", **members}
    return [Route(f"{prefix}/{kind}", {"apikey": partner.apikey}, event) for kind in ("volume", "message", "cancel", "complete")]


def norvata(world, api="NORVATA"):
    station = fuel_station(world)
    partner = world.start(Norvata(world.gateway, world.company, api, **NO_PARTNER_PAUSES))
    mount, key = partner.mount, {"apikey": partner.apikey}
    at_station = {**key, "stationId": station.number}
    partner.order(station, "A-1").raise_for_status()
    partner.notice("completed")
    return [
        Route(f"{mount}/ping", {**at_station, "columnId": 1, "__lock": "resetLock"}),
        Route(f"{mount}/ping/l3", {**at_station, "force": 1}),
        *(Route(f"{mount}/{data}{way}", at_station) for data in ("price", "station") for way in ("", "/fwd_request", "/cb_request")),
        Route(f"{mount}/order", key, partner.new_order(station, new_id)),
        Route(f"{mount}/order", key, {"Id": "A-1", "Status": "UserCanceled", "Reason": "none"}),
        Route(f"{mount}/order/{{}}", {**key, "fwd": "yes"}, parts=["A-1"]),
        Route(f"{mount}/order/auth", key, {"id": str(partner.contract.order("A-1")["id"]), "orderid": "A-1", "appName": api}),
        *events(world, f"{mount}/order/cb", partner, "A-1", msg="text", message="text"),
        *pushes(world, mount, station, [station.configuration()]),
    ]


def norvata_dummy(world):
    return norvata(world, "NORVATA-DUMMY")


def kerova(world):
    station = fuel_station(world)
    partner = world.start(Kerova(world.gateway, world.company, **NO_PARTNER_PAUSES))
    station.detailed_keys.add(partner.apikey)
    mount, bearer = partner.mount, {"Authorization": f"Bearer {partner.token}"}
    partner.order(station, "P-1").raise_for_status()
    partner.event("processed")
    return [
        Route(f"{mount}/petrol-stations", {"limit": 5, "offset": 0}, headers=bearer),
        *(Route(f"{mount}/petrol-stations/{{}}{rest}", headers=bearer, parts=[station.number]) for rest in ("", "/pumps")),
        Route(f"{mount}/refueling/prepaid", body=partner.new_order(station, new_id), headers=bearer),
        Route(f"{mount}/refueling/prepaid", body=partner.new_order(station, "P-1", status="UserCanceled"), headers=bearer),
        Route(f"{mount}/refueling/prepaid/{{}}/cancel", body={}, headers=bearer, parts=["P-1"]),
        *events(world, f"{mount}/refueling/cb", partner, "P-1", cbAuthToken=partner.callback_token),
        *pushes(world, mount, station, station.configuration()),
        Route(f"{mount}/auth/token", body={"login": partner.login, "password": partner.password}),
    ]


def petrix(world):
    station, partner = fuel_station(world), Petrix(world.gateway, world.company)
    station.detailed_keys.add(partner.apikey)
    mount, key = partner.mount, {"X-API-Key": partner.apikey}
    at_station = {"apikey": partner.apikey, "stationId": station.number}
    return [
        Route(f"{mount}/stations", {"includeColumns": "true", "includeProducts": "true"}, headers=key),
        Route(f"{mount}/stations/{{}}", headers=key, parts=[station.number]),
        Route(f"{mount}/stations/{{}}/columns/{{}}", headers=key, parts=[station.number, 1]),
        Route(f"{mount}/ping", {**at_station, "columnId": 1}),
        *(Route(f"{mount}/stations/{way}", at_station) for way in ("fwd_request", "cb_request")),
        *pushes(world, mount, station, station.configuration()),
    ]


def nvgoods(world):
    shop = open_shop(world.central, world.company)
    station = world.start(GoodsStation(world.gateway.url, shop.prices)).register(world.company)
    app = world.start(NvGoods(world.gateway, world.company, send_pause=0, ztr_profile=world.gateway.write_profile(world.central)))
    mount, key = app.mount, {"X-API-Key": app.apikey, "X-Request-ID": "1"}
    order = app.create(station, "G-1").json()
    news = {**order, "Id": next(iter(station.goods_orders)), "appName": "NVGOODS", "opStatus": "Ready", "opSumma": 1}
    keys = ",".join([app.apikey, world.gateway.node_key, station.nodekey, station.nodeapikey])
    load = {"root": world.company.path, "serial": 0, "force": 1, "groupId": "", "goodsId": ""}
    return [
        *(Route(f"{mount}/sync/{kind}", body=load, headers=key) for kind in ("groups", "goods")),
        *(Route(f"{mount}/{kind}", {"serial": 0, "force": 1, "groupId": "", "goodsId": ""}, headers=key)
          for kind in ("GoodsGroups", "GoodsList")),
        Route(f"{mount}/getGoodsImage", {"goodsId": shop.coffee, "force": 1}, headers=key),
        Route(f"{mount}/gasStationGoods", {"gasStationId": station.number}, headers=key),
        Route(f"{mount}/createGoodsOrder", body=app.new_order(station, new_id), headers=key),
        Route(f"{mount}/statusGoodsOrder", {"order_Id": "G-1"}, headers=key),
        Route(f"{mount}/callback/status", body=news, headers={"X-API-Key": keys}),
        *(Route(f"{mount}/{step}GoodsOrder", body={"order_Id": "G-1", "client_Id": "1", "comment": "none"}, headers=key)
          for step in ("confirm", "cancel")),
    ]


def nvrx(world):
    database = create_station_database(world.gateway.database.server)
    station = world.start(SqlStation(world.gateway.url, database)).register(world.company)
    world.central.run("SELECT demo.add_station(%s, 0)", station.number)
    world.databases.append(database)
    customer = Nvrx(world.gateway, world.company, world.central)
    customer.log_in().raise_for_status()
    mount, bearer, shop = customer.mount, {"Authorization": f"Bearer {customer.token}"}, {"shop": station.number}
    period = {**shop, "start": "2024-01-01", "end": "2099-01-01"}
    return [
        *(Route(f"{mount}/batch/get", {"type": "prices", "fwd": at_station, "limit": 5, "offset": 0}, period, bearer)
          for at_station in (0, 1)),
        Route(f"{mount}/pricectl/change", body={**shop, "id_list": "92", "price": 51.9}, headers=bearer),
        Route(f"{mount}/postctl/run/{{}}", body={**shop, "type": "delivery", "data": {"number": "1", "prodcod": 92, "litres": 5}},
              headers=bearer, parts=["delivery"]),
        Route(f"{mount}/auth", body={"login": customer.login, "password": customer.password}),
    ]


def console(world):
    station = fuel_station(world)
    admin, other = (ConsoleUser(world.gateway, ADMINISTRATOR) for _ in range(2))
    admin.log_in().raise_for_status()
    world.company.add_contract("NORVATA")
    service = world.gateway.database.value("SELECT id FROM tvon_types WHERE api = 'NORVATA'")
    mount, bearer = admin.mount, {"Authorization": f"Bearer {admin.token}"}
    listing = {"page": 1, "limit": 5, "sort": {"field": "title", "order": "asc"},
               "interval": {"begtime": "2024-01-01", "endtime": "2099-01-01"},
               "filters": {"search": "1", "status": ["Completed"], "station": [station.number], "path": [world.company.path]}}
    order = {"_id": new_id, "id_tvon": service, "company": world.company.path, "status": "Completed", "payname": "Наличные",
             "prodname": "АИ-92", "prodcode": 92, "paycode": 1, "station": str(station.number), "price": 50,
             "timebeg": "2024-05-06T07:08:09Z", "trk": 1, "summa": 500, "ordervol": 10}
    admin.post("/order/create", {**order, "_id": "M-1"}).raise_for_status()
    correction = {"_id": "M-1", "id_tvon": service, "status": "Fueling", "volume": 4, "_comment": "none"}
    return [Route(mount + path, query, body, bearer) for path, query, body in [
        ("/settings/users", {"page": 1, "limit": 5, "fn": "u.username", "desc": 1, "enabled": 1, "datasearch": "u",
                             "rolefield": 1, "groupfield": "g"}, None),
        ("/order", {"page": 1, "limit": 5, "sort[field]": "timereg", "sort[order]": "asc", "filters[search]": "1",
                    "interval[begtime]": "2024-01-01", "interval[endtime]": "2099-01-01"}, None),
        ("/azs/list", {"filters[search]": "1", "filters[station]": station.number, "filters[path]": world.company.path}, None),
        *((path, {}, listing) for path in ("/order", "/azs/list", "/systypes/order/filters", "/systypes/azs/filters")),
        ("/azs", {}, {"station_uid": station.record.uid}),
        ("/order/create", {}, order),
        ("/order/update", {}, correction),
        ("/profile", {}, {"user_id": admin.id, "email": "a@example.org", "lang": "ru", "username": admin.username}),
        ("/auth", {}, {"username": other.username, "password": other.password}),
    ]]


def server(world):
    node = Node(world.gateway, world.company, world.central)
    query = {"key": world.gateway.node_key, "root": world.company.path, "_com": node.proprietor, "_num": node.add_station()}
    return [Route(f"{world.gateway.url}/status", {"__format": "json"}),
            *(Route(f"{world.gateway.url}/sync/{kind}", query) for kind in ("products", "stations", "prices"))]


# The routes of each shipped plug-in, by its API name: a plug-in that is shipped and missing here is named by
# test_plugin_lists.py.
PLUGIN_ROUTES = {"NORVATA": norvata, "NORVATA-DUMMY": norvata_dummy, "KEROVA": kerova, "PETRIX": petrix,
                 "DASHBOARD": console, "NVGOODS": nvgoods, "NVRXDUMP": nvrx}

APPLICATIONS = [*PLUGIN_ROUTES.values(), server]
