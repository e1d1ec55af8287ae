"""docs/stations.md: every call between the gateway and a station, and the rule of a station's address."""

import json
import os
import re
import subprocess
from types import SimpleNamespace

import pytest

from sim import goods_station as goods_station_simulator
from sim import station as station_simulator
from sim.basics import PROJECT, reserve_port
from sim.gateway import http
from sim.goods_station import GoodsStation
from sim.kerova import Kerova
from sim.network import Company
from sim.norvata import Norvata
from sim.nvgoods import NvGoods, open_shop
from sim.nvrx import Nvrx
from sim.nvrx_station import SQL_ROUTES, SqlStation, create_station_database
from sim.petrix import Petrix
from sim.station import Station
from support import NO_PARTNER_PAUSES, NO_STATION_PAUSES

PAGE = (PROJECT / "docs/stations.md").read_text()


def section(title):
    """The text of the page under the heading of that title, up to the next heading."""
    return re.search(rf"^#+ {re.escape(title)}\n(.*?)(?=^#+ |\Z)", PAGE, re.M | re.S)[1]


def table(text):
    """The rows of the first table in `text`, as lists of cells."""
    lines = [line for line in text.splitlines() if line.startswith("|")]
    return [[cell.strip() for cell in line.strip("|").split("|")] for line in lines[2:]]


def calls(cell):
    """`POST /a`, `/b` as ["POST /a", "POST /b"]."""
    method = re.search(r"`([A-Z]+) /", cell)[1]
    return [f"{method} {path}" for path in re.findall(r"`(?:[A-Z]+ )?(/[^`]*)`", cell)]


def norvata(world):
    station = world.start(Station(world.gateway.url)).register(world.company, **NO_STATION_PAUSES)
    partner = world.start(Norvata(world.gateway, world.company, **NO_PARTNER_PAUSES))
    assert partner.order(station, "WHOLE-1").status_code == 200
    partner.notice("completed")
    return station, partner


def kerova(world):
    station = world.start(Station(world.gateway.url)).register(world.company, **NO_STATION_PAUSES)
    partner = world.start(Kerova(world.gateway, world.company, **NO_PARTNER_PAUSES))
    station.detailed_keys.add(partner.apikey)
    assert partner.order(station).status_code == 202
    partner.event("processed")
    return station, partner


def petrix(world):
    station = world.start(Station(world.gateway.url)).register(world.company, **NO_STATION_PAUSES)
    partner = Petrix(world.gateway, world.company)
    station.detailed_keys.add(partner.apikey)
    assert partner.get(f"/stations/{station.number}").status_code == 200
    return station, partner


def nvgoods(world):
    shop = open_shop(world.central, world.company)
    station = world.start(GoodsStation(world.gateway.url, shop.prices)).register(world.company)
    partner = world.start(NvGoods(world.gateway, world.company, send_pause=0,
                                  ztr_profile=world.gateway.write_profile(world.central)))
    assert partner.create(station).status_code == 200
    assert partner.confirm().status_code == 200
    partner.wait_for("/statusGoodsOrder", 2)
    return station, partner


def nvrx(world):
    station = world.start(SqlStation(world.gateway.url, create_station_database(world.postgres))).register(world.company)
    partner = Nvrx(world.gateway, world.company, world.central)
    assert partner.log_in().status_code == 200
    for answer in (partner.dump(station.number, fwd=1), partner.change_price(station.number),
                   partner.register(station.number)):
        assert answer.status_code == 200, answer.text
    return station, partner.contract



ORDERS = {"Norvata": norvata, "Kerova": kerova, "Petrix": petrix, "NvGoods": nvgoods, "Nvrx": nvrx}


def test_each_plugin_of_the_page_has_a_whole_order_here():
    """A plug-in's section, as a new one adds it, is held to the plug-in's order below."""
    listing = re.search(r"^## What a station serves and sends\n(.*?)^## ", PAGE, re.M | re.S)[1]
    assert re.findall(r"^### (.+)$", listing, re.M) == list(ORDERS)


@pytest.mark.parametrize("plugin", ORDERS)
def test_the_page_lists_the_calls_of_a_whole_order(plugin, start, gateway, company, central, postgres, monkeypatch):
    """The numbered rows are a whole order: the gateway's calls as the station gets them, and the station's in the
    order that it sends them, each with only the members that its row names, which the gateway takes. The other calls
    are ones that a station serves."""
    rows = table(section(plugin))
    members = {path: re.findall(r"`(\w+)`", what) for number, cell, by, what, *_ in rows if number and by == "station"
               for path in re.findall(r"`(?:[A-Z]+ )?(/[^`]*)`", cell)}

    def sent_as_told(method, url, json=None, **arguments):
        path = re.search(r"/api/_[\w-]+(/.*)", url)[1]
        if isinstance(json, dict) and path in members:
            json = {name: value for name, value in json.items() if name in members[path]}
        return http(method, url, json=json, **arguments)

    for simulator in (station_simulator, goods_station_simulator):
        monkeypatch.setattr(simulator, "http", sent_as_told)
    station, partner = ORDERS[plugin](SimpleNamespace(start=start, gateway=gateway, company=company, central=central,
                                                      postgres=postgres))
    station.wait_idle()
    assert [(path, status) for path, _, status in station.reports if status != 200] == []

    def listed(side):
        numbered = sorted((int(number), call) for number, cell, by, *_ in rows if number and by == side
                          for call in calls(cell))
        return [call for _, call in numbered]

    assert listed("gateway") == [f"{call.method} {call.path}" for call in station.calls]
    assert listed("station") == [f"POST {path}" for path, *_ in station.reports]
    served = {*start(GoodsStation(gateway.url, {})).routes, *SQL_ROUTES}
    others = {call.split()[1] for number, cell, by, *_ in rows if not number and by == "gateway" for call in calls(cell)}
    assert others - served == set()

    # Each of those calls carries the keys where, and in the order that, the page says; Nvrx's body repeats them.
    proofs = [(where, keys) for plugins, where, keys in table(section("How each side proves itself"))
              if plugin in plugins.split(", ")]
    assert proofs, f'the table "How each side proves itself" of docs/stations.md has no row for {plugin}'
    (where, told), *_ = proofs
    keys = {"the partner's key": partner.apikey, "the node key": gateway.node_key, "`nodekey`": station.nodekey,
            "`nodeapikey`": station.nodeapikey}
    listed, _, repeated = told.partition("; the body repeats them as ")
    expected = ",".join(keys[name] for name in listed.split(", "))
    carried = [call.headers["X-API-Key"] if "X-API-Key" in where else call.query["apikey"] for call in station.calls]
    assert carried == [expected] * len(station.calls)
    if members := re.findall(r"`(\w+)`", repeated):
        assert [[call.json[name] for name in members] for call in station.calls] == [expected.split(",")] * len(
            station.calls)


def test_a_station_is_called_at_the_address_that_the_page_gives(database, gateway, log):
    """Each row of the address table, with the example's host and ports on this machine, where nothing listens."""
    closed = str(reserve_port())
    here = {"azs101.example": "127.0.0.1", "8443": closed, "8080": closed}

    def placed(text):
        return re.sub("|".join(map(re.escape, here)), lambda found: here[found[0]], text)

    rows = table(section("The station's address"))
    assert len(rows) >= 6
    # The reference of the database's configuration gives an address of the table.
    shown = re.search(r'"url": "([^"]+)"', (PROJECT / "docs/database.md").read_text())[1]
    assert f'{{"url": "{shown}"}}' in [settings.strip("`") for settings, _ in rows]
    seen = []
    for settings, address in rows:
        station_params, *key_params = [json.loads(placed(found)) for found in re.findall(r"`(\{.*?\})`", settings)]
        company = Company(database)
        key = company.add_contract("NORVATA", **(key_params[0] if key_params else {})).apikey
        number = company.add_station(**station_params).number
        gateway.get("/api/_norvata/price/fwd_request", params={"apikey": key, "stationId": number})
        asked = re.findall(rf"c АЗС '{number}'.*? \[URL='(.*?)[?']", log.text)
        seen.append((settings, asked[:1]))
    assert seen == [(settings, [placed(address.strip("`")).replace("/order", "/station/prices")])
                    for settings, address in rows]


def test_the_question_whether_a_station_answers_carries_no_keys_as_the_page_says(start, gateway, company):
    station = start(Station(gateway.url)).register(company)
    key = company.add_contract("NORVATA").apikey
    assert gateway.get("/api/_norvata/ping/l3", params={"apikey": key, "stationId": station.number}).status_code == 200
    assert [(call.path, call.query) for call in station.calls] == [("/ping/l3", {})]
    assert "Norvata's `GET /ping/l3` alone carries no keys" in section("How each side proves itself")


def test_a_port_written_as_text_is_left_out_of_a_pumps_state_as_the_page_says(database, gateway, log):
    company = Company(database)
    key = company.add_contract("NORVATA").apikey
    port = reserve_port()
    number = company.add_station(host="127.0.0.1", port=str(port), path="/").number
    for path, params in [("/ping", {"columnId": 1}), ("/price/fwd_request", {})]:
        gateway.get(f"/api/_norvata{path}", params={"apikey": key, "stationId": number, **params})
    asked = re.findall(rf"URL='http://127\.0\.0\.1(:{port})?(/ping|/station/prices)\?", log.text)
    assert sorted(set(asked)) == [("", "/ping"), (f":{port}", "/station/prices")]
    told = re.sub(r"\s+", " ", section("The station's address"))
    assert 'pumps\' state (`GET /ping`) and Petrix\'s read them by their JSON type: there a port written as text, such ' \
           'as `"8443"`, is left out of the address' in told


def test_the_stand_in_station_tells_its_options_on_a_stations_python(tmp_path):
    """Debian's Python, with no psycopg, as at a station; the options that the guide gives it are the ones it has."""
    (tmp_path / "psycopg").mkdir()
    (tmp_path / "psycopg/__init__.py").write_text("raise ImportError('no psycopg at a station')\n")
    guide = (PROJECT / "docs/operating.md").read_text()
    block = re.search(r"^```sh stand-in\n(.*?)^```", guide, re.M | re.S)[1]
    module = re.search(r"python3 -m (sim\.\w+)", block)[1]  # The one that the guide starts.
    for stand_in in sorted({"sim.station", module}):
        ran = subprocess.run(["/usr/bin/python3", "-B", "-m", stand_in, "--help"], cwd=PROJECT, capture_output=True,
                             text=True, env={"PATH": os.defpath, "PYTHONPATH": str(tmp_path)})
        assert ran.returncode == 0 and ran.stdout.startswith(f"usage: python3 -m {stand_in} "), ran.stderr
        given = re.findall(r"(--\w+)", block)
        assert given and [option for option in given if option not in ran.stdout] == []

    # Its pumps and prices, which the station's rows in the gateway's database are to match, are the page's.
    told = re.sub(r"\s+", " ", section("A stand-in station"))
    pumps = {int(pump): [int(code) for code in codes] for pump, *codes in
             re.findall(r"pump (\d+) with (?:the products )?(\d+) and (\d+)", told)}
    prices, codes = [re.split(r",? and |, ", listed) for listed in
                     re.search(r"at ([\d., and]+?) roubles a litre for ([\d, and]+?)\.", told).groups()]
    with Station("http://127.0.0.1:1") as station:
        assert (pumps, dict(zip(map(int, codes), map(float, prices)))) == (station.pumps, station.prices)


MOUNTS = {"Norvata": "NORVATA", "Kerova": "KEROVA", "Petrix": "PETRIX", "NvGoods": "NVGOODS", "Nvrx": "NVRXDUMP"}


def test_the_gateway_serves_every_call_that_the_page_says_a_station_makes(gateway):
    """A path that the gateway lacks answers 404 to anyone; one that it has refuses a call without keys otherwise."""
    refused = {}
    for plugin, api in MOUNTS.items():
        for _, cell, by, *_ in table(section(plugin)):
            if by == "station":
                for call in calls(cell):
                    method, path = call.split()
                    refused[f"{plugin} {call}"] = http(method, gateway.mount(api) + path, json={}).status_code
    assert len(refused) >= 12 and [call for call, status in refused.items() if status == 404] == []
