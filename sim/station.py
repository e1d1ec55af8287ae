"""A fuel station's service. It keeps pumps, prices and orders, and reports on its orders by itself.

Run as `python3 -m sim.station`, it stands in for one station of an installed gateway: see `--help`."""

import argparse
import itertools
import os
import threading
import time
from dataclasses import dataclass
from datetime import datetime
from types import SimpleNamespace

import requests

from .basics import new_secret, wait_for, write_lines
from .gateway import http
from .peer import Peer, Reply


@dataclass
class Order:
    record: dict  # As the gateway sent it.
    apikey: str
    trannum: int
    state: str = "Created"
    litres: float = 0


class Station(Peer):
    """It starts with the pumps and prices of db/demo/gateway.sql. A subclass adds its endpoints to `routes`."""

    def __init__(self, gateway_url, port=0):
        super().__init__(port=port)
        self.gateway_url = gateway_url
        self.record = None
        self.nodekey, self.nodeapikey = new_secret(), new_secret()
        self.prices = {92: 50.00, 95: 52.35, 51: 64.10}
        self.pumps = {1: [92, 95], 2: [95, 51]}
        self.locked = set()
        self.detailed_keys = set()  # The API keys whose "/ping" is answered with products and columns.
        self.orders = {}
        self.fuelled = []  # The partner's ids of the orders for which fuel has flowed.
        self.reports = []  # (path, order id, status) of everything sent to the gateway; status None for no answer.
        self.on_report = lambda path, status: None
        self.nozzle = threading.Event()  # Fuel flows only while this is set.
        self.nozzle.set()
        self.routes = {
            "/ping": self._pump_status, "/ping/l3": lambda call: Reply(200, {"status": "ok"}),
            "/station/prices": lambda call: Reply(200, self.price_list()),
            "/station/config": lambda call: Reply(200, [self.configuration()]),
            "/callback/prices": lambda call: self._push(call, "/callback/prices", self.price_list()),
            "/callback/station": lambda call: self._push(call, "/callback/station", [self.configuration()]),
            "/order": self._create, "/order/fueling": self._start, "/order/get": self._describe,
            "/callback/canceled": self._cancel,
        }
        self._transactions = itertools.count(1001)
        self._jobs = []
        self._closed = False

    def __exit__(self, *_):
        self._closed = True
        self.nozzle.set()
        super().__exit__()

    def register(self, company, **params):
        """Enters the station into the gateway's database."""
        self.record = company.add_station(**{"url": self.url, "host": "127.0.0.1", "nodekey": self.nodekey,
                                             "nodeapikey": self.nodeapikey, **params})
        return self

    @property
    def number(self):
        return self.record.number

    def wait_idle(self):
        """Waits until the station has done, and reported, all that it was told to."""
        wait_for(lambda: not any(job.is_alive() for job in self._jobs), "the station to be idle", seconds=90)
        return self

    def serve(self, call):
        if call.path not in self.routes:
            return Reply(404)
        if not self.admits(call):
            return Reply(401, {"msg": "Неверный ключ АЗС"})
        with self._lock:
            return self.routes[call.path](call)

    def admits(self, call):
        return call.path == "/ping/l3" or call.query.get("apikey", "").split(",")[-2:] == [self.nodekey, self.nodeapikey]

    # Prices, configuration and pumps

    def price_list(self):
        return [{"id_shop": self.number, "prodcod": code, "price": price} for code, price in self.prices.items()]

    def configuration(self):
        return {"id_shop": self.number, "pumps": [{"trk": pump, "prodcod": code, "blocked": pump in self.locked}
                                                  for pump, codes in self.pumps.items() for code in codes]}

    def _push(self, call, path, data):
        self.later(self.report, call.json["appName"], path, data, {"key": call.json["proxykey"]})
        return Reply(200, {"msg": "Запрос принят"})

    def running_order(self, pump):
        return next((o for o in self.orders.values() if o.record["trk"] == pump and o.state == "Fueling"), None)

    def _pump_status(self, call):
        column = call.query.get("columnId", "_ALL_")
        asked = [pump for pump in self.pumps if column in ("_ALL_", str(pump))]
        if call.query.get("__lock") == "setLock":
            self.locked.update(asked)
        elif call.query.get("__lock") == "resetLock":
            self.locked.difference_update(asked)
        if call.query["apikey"].split(",")[0] in self.detailed_keys:
            return Reply(200, self._details(asked))
        if column == "_ALL_":
            return Reply(201, {pump: self._pump(pump) for pump in asked})
        state = self._pump(asked[0]) if asked else {"HTTP": 404, "Description": "ТРК не найдена"}
        return Reply(state["HTTP"], state)

    def _pump(self, pump):
        if order := self.running_order(pump):
            return {"HTTP": 410, "prodcod": order.record["prodcod"], "ExtendedId": str(order.trannum),
                    "Litre": order.litres, "Sum": order.litres * order.record["price"]}
        if pump in self.locked:
            return {"HTTP": 423, "Description": "ТРК заблокирована"}
        return {"HTTP": 200, "statId": 3}

    def _details(self, pumps):
        def column(pump):
            state = "busy" if self.running_order(pump) else "offline" if pump in self.locked else "ready"
            return {"id": pump, "number": pump, "status": state, "available": state == "ready", "mode": "prepaid",
                    "productIds": self.pumps[pump]}

        products = {code: {"name": f"Топливо {code}", "price": round(price * 100)} for code, price in self.prices.items()}
        return {"postpaid": False, "products": products, "columns": [column(pump) for pump in pumps]}

    # Orders. Every command may come twice, and does its work once.

    def _create(self, call):
        record = call.json
        if record["id"] not in self.orders:
            if record["prodcod"] not in self.pumps.get(record["trk"], []):
                return Reply(400, {"msg": "На ТРК нет такого топлива", "reasonId": "faultyPump"})
            if record["price"] != self.prices[record["prodcod"]]:
                return Reply(402, {})
            self.orders[record["id"]] = Order(record, call.query["apikey"].split(",")[0], next(self._transactions))
        return Reply(200, {"trannum": self.orders[record["id"]].trannum, "postpay": record.get("postpay", False),
                           "timeset": datetime.now().isoformat(timespec="seconds")})

    def _start(self, call):
        order = self.orders.get(call.json["id"])
        if not order or order.state == "Canceled":
            return Reply(409, {"msg": "Заказ не может быть выполнен"})
        if order.state == "Created":
            order.state = "Fueling"
            self.later(self._fuel, order)
        return Reply(200, {})

    def _cancel(self, call):
        order = self.orders.get(call.json["id"])
        if not order or order.state == "Completed":
            return Reply(409, {"msg": "Заказ не может быть отменен"})
        if order.state != "Canceled":
            order.state = "Canceled"
            state = "UserCanceled" if call.json.get("OrderStatusName") == "UserCanceled" else "StationCanceled"
            self.later(self._report_end, order, "/order/cb/cancel",
                       {"Status": state, "StationStatus": state, "reason": call.json.get("reason", call.json.get("Reason", ""))})
        return Reply(200, {})

    def _describe(self, call):
        order = self.orders.get(call.json.get("id"))
        if not order:
            return Reply(404, {"msg": "Заказ не найден"})
        return Reply(200, {"state": order.state, "trannum": order.trannum, "vol": order.litres})

    def _fuel(self, order):
        if order.record["appName"].startswith("NORVATA"):  # The other partners' orders need no key.
            self._report_order(order, "/order/auth", {})
        self.nozzle.wait()
        with self._lock:
            if order.state != "Fueling" or self._closed:
                return
            order.state, order.litres = "Completed", order.record["Litre"]
            self.fuelled.append(order.record["orderid"])
        self._report_order(order, "/order/cb/volume", {"vol": f"{order.litres / 2:.3f}"})
        self._report_end(order, "/order/cb/complete",
                         {"vol": f"{order.litres:.3f}", "sum": f"{order.litres * order.record['price']:.2f}"})

    def _report_end(self, order, path, members):
        """An order's end must not be lost: it is repeated until the gateway has taken or refused it."""
        ended = {"TimeUTC": time.time(), "StationDateEnd": datetime.now().isoformat(timespec="seconds"), **members}
        deadline = time.monotonic() + 60
        while (self._report_order(order, path, ended) or 500) >= 500 and not self._closed and time.monotonic() < deadline:
            time.sleep(0.1)

    def _report_order(self, order, path, members):
        echoed = {name: order.record[name] for name in ("id", "orderid", "appName", "proxykey", "cbAuthToken")
                  if name in order.record}
        return self.report(order.record["appName"], path, {**echoed, "trannum": str(order.trannum), **members},
                           {"apikey": order.apikey})

    def report(self, app_name, path, body, query):
        """Posts to the plug-in of that name. Returns the status, or None when there was no answer."""
        try:
            status = http("POST", f"{self.gateway_url}/api/_{app_name.lower()}{path}", params=query, json=body).status_code
        except requests.RequestException:
            status = None
        self.reports.append((path, body.get("orderid") if isinstance(body, dict) else None, status))
        self.on_report(path, status)
        return status

    def later(self, action, *arguments):
        job = threading.Thread(target=action, args=arguments, daemon=True)
        job.start()
        self._jobs.append(job)


def stand_in_options(prog, description):
    """The command line of a stand-in for one station of an installed gateway."""
    parser = argparse.ArgumentParser(prog=prog, description=description)
    parser.add_argument("--number", type=int, required=True, help="the station's number in the network")
    parser.add_argument("--keys", default=os.environ.get("STATION_KEYS"), metavar="NODEKEY,NODEAPIKEY",
                        help="the two keys that the station expects of the gateway, its nodekey and nodeapikey "
                             "(default: the environment's STATION_KEYS, which the process list does not show)")
    parser.add_argument("--gateway", required=True, metavar="URL", help="the gateway's address, such as "
                        "http://127.0.0.1:8080")
    parser.add_argument("--port", type=int, default=8101, help="the port to listen on (default: %(default)s)")
    return parser


def stand_in(make, parser, arguments=None):
    """Runs the station that `make(gateway_url, port)` makes, by the command line, until Ctrl-C or SIGTERM."""
    options = parser.parse_args(arguments)
    keys = (options.keys or "").split(",")
    if len(keys) != 2 or not all(keys):
        parser.error("--keys, or STATION_KEYS, takes the station's two keys, separated by a comma")

    station = make(options.gateway.rstrip("/"), options.port)
    station.record = SimpleNamespace(number=options.number)  # All that it needs of a record in the database.
    station.nodekey, station.nodeapikey = keys
    # It tells each call as it comes, and keeps none: it may run for long.
    station.on_call = lambda call: write_lines(f"<- {call.method} {call.path}") or station.calls.clear()
    station.on_report = lambda path, status: write_lines(f"-> POST {path}: {status or 'no answer'}") or \
        station.reports.clear()
    station.serve_until_stopped(f"Station {options.number} listens at {station.url}; it posts to {station.gateway_url}")


def main(arguments=None):
    parser = stand_in_options(
        "python3 -m sim.station",
        "A stand-in for one station of an installed gateway. It serves the calls that the gateway makes to a station, "
        "fuels each order at once and posts the order's events to the gateway. It listens on 127.0.0.1; give the "
        "station that address as its url. Ctrl-C stops it.")
    stand_in(lambda gateway_url, port: Station(gateway_url, port=port), parser, arguments)


if __name__ == "__main__":
    main()
