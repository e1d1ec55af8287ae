"""The first partner that docs/operating.md makes with db/first-partner.sql, with simulators as its station and
partner."""

import os
import re
import shlex
import subprocess
from types import SimpleNamespace

from .basics import PROJECT
from .gateway import http
from .goods_station import GoodsStation
from .nvgoods import open_shop
from .nvrx_station import SQL_ROUTES, create_station_database, run_sql
from .peer import Peer
from .postgres import BIN

SCRIPT = PROJECT / "db/first-partner.sql"


class EveryKey:
    def __contains__(self, _):
        return True


class WholeStation(GoodsStation):
    """A station with a shop, whose service also runs the SQL that Nvrx sends: one station for every plug-in. Its pumps
    are told with their products and columns, as Kerova and Petrix ask for them."""

    def __init__(self, gateway_url, prices, database):
        super().__init__(gateway_url, prices)
        self.database = database
        self.detailed_keys = EveryKey()
        self.routes |= dict.fromkeys(SQL_ROUTES, lambda call: run_sql(database, call))


class FirstPartner:
    """The station and the partner of the script's company, and its shop's catalogue in the central database. `start`
    enters a simulator into the caller's stack."""

    def __init__(self, start, gateway_url, postgres, central, node_root, number, catalogue=True):
        """Without `catalogue`, the central database has no goods yet, and the station's shop none."""
        self.node_root, self.number = node_root, number
        self.shop = open_shop(central, SimpleNamespace(path=node_root)) if catalogue else None
        prices = self.shop.prices if catalogue else {}
        self.station = start(WholeStation(gateway_url, prices, create_station_database(postgres)))
        self.station.record = SimpleNamespace(number=number)  # The script enters it: its price list names it.
        self.station.database.run("SELECT demo.add_station(%s, 0)", number)
        self.partner = start(Peer())

    def script(self, text, **values):
        """`text`, a copy of the script, with the values of these simulators set at its top, and `values` besides or in
        their place."""
        return with_values(text, **{"node_root": self.node_root, "station": self.number, "station_url": self.station.url,
                                    "station_nodekey": self.station.nodekey,
                                    "station_nodeapikey": self.station.nodeapikey, "partner_url": self.partner.url,
                                    **values})


def with_values(text, **values):
    """The script with these values set at its top in place of its own, as an operator sets them."""
    for name, value in values.items():
        quoted = "'{}'".format(str(value).replace("'", "''"))
        text, count = re.subn(rf"^\\set {name} .*$", lambda _, line=f"\\set {name} {quoted}": line, text, flags=re.M)
        if count != 1:
            raise ValueError(f"the script sets no {name}")
    return text


def run(database, text):
    """Runs the script on a database as the guide does. Returns the variables that it writes out."""
    ran = subprocess.run([BIN / "psql", "-h", "127.0.0.1", "-p", str(database.server.port), "-U", database.server.user,
                          "-d", database.name, "-v", "ON_ERROR_STOP=1", "--single-transaction", "-q", "-f", "-"],
                         input=text, capture_output=True, text=True,
                         env={"PATH": os.defpath, "PGPASSWORD": database.server.password})
    if ran.returncode != 0:
        raise RuntimeError(f"the script failed: {ran.stderr}")
    return exported(ran.stdout)


def exported(text):
    """The variables of `export` lines."""
    return dict(word.split("=", 1) for line in text.splitlines() for word in shlex.split(line)[1:])


def load_catalogue(gateway, variables):
    """NvGoods' groups and goods, from the central database."""
    for catalogue in ("groups", "goods"):
        http("POST", f"{gateway.mount('NVGOODS')}/sync/{catalogue}", headers={"X-API-Key": variables["NVGOODS_KEY"]},
             json={"root": variables["NODE_ROOT"]}).raise_for_status()
