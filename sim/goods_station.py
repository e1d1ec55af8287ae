"""A station with a shop. It keeps its stock, reserves goods, hands them out, and reports that by itself.

Run as `python3 -m sim.goods_station`, it stands in for one station of an installed gateway, with a shop: see `--help`."""

import threading
import time
from collections import Counter
from dataclasses import dataclass
from datetime import datetime, timezone

import requests

from .gateway import http
from .peer import Reply
from .station import Station, stand_in, stand_in_options


@dataclass
class GoodsOrder:
    request: dict  # As the gateway sent it.
    number: int
    goods: list
    state: str = "Created"
    client: str = ""


class GoodsStation(Station):
    """`prices` is by article; there are ten of each."""

    def __init__(self, gateway_url, prices, port=0):
        super().__init__(gateway_url, port=port)
        self.goods_prices = prices
        self.stock = Counter({article: 10 for article in prices})
        self.goods_orders = {}
        self.hands_out_at_once = False  # Otherwise a confirmation only starts the work, and a callback ends it.
        self.counter = threading.Event()  # Goods are handed out only while this is set.
        self.counter.set()
        self._shop = {"/station/goods": self._list_stock, "/order/create": self._reserve,
                      "/order/confirm": self._about_order(self._confirm),
                      "/order/cancel": self._about_order(self._release),
                      "/order/status": self._about_order(lambda order, call: Reply(200, self._state(order)))}
        self.routes.update(self._shop)

    def __exit__(self, *_):
        super().__exit__()
        self.counter.set()

    def admits(self, call):
        if call.path not in self._shop:
            return super().admits(call)
        own = [key for key in (self.nodekey, self.nodeapikey) if key]
        return not own or call.headers.get("X-API-Key", "").split(",")[-len(own):] == own

    def _list_stock(self, call):
        return Reply(200, [{"id": article, "count": count, "price": self.goods_prices[article]}
                           for article, count in self.stock.items()])

    # Orders. Every command may come twice, and does its work once.

    def _reserve(self, call):
        request = call.json
        if request["Id"] not in self.goods_orders:
            wanted = Counter()
            for item in request["goods"]:
                count = item["count"]
                if not isinstance(count, (int, float)) or count <= 0:
                    return Reply(400, {"order_Id": request["order_Id"], "reason": "Неверное количество товара"})
                wanted[str(item["id"])] += count
            if not wanted <= self.stock:
                return Reply(409, {"order_Id": request["order_Id"], "reason": "Товара нет в наличии"})
            self.stock.subtract(wanted)
            goods = [{"id": article, "count": count, "price": self.goods_prices[article]}
                     for article, count in wanted.items()]
            self.goods_orders[request["Id"]] = GoodsOrder(request, next(self._transactions), goods)
        return Reply(200, self._state(self.goods_orders[request["Id"]]))

    def _about_order(self, action):
        def serve(call):
            order = self.goods_orders.get(call.json.get("Id"))
            return action(order, call) if order else Reply(404, {"success": False, "comment": "Заказ не найден"})
        return serve

    def _confirm(self, order, call):
        if order.state == "Created":
            order.client = call.json["client_Id"]
            order.state = "Completed" if self.hands_out_at_once else "inProgress"
            if not self.hands_out_at_once:
                self.later(self._hand_out, order, call.headers["X-Request-ID"])
        return Reply(200, {"success": order.state != "Canceled", **self._state(order)})

    def _release(self, order, call):
        if order.state == "Created":
            order.state = "Canceled"
            self._restock(order)
        return Reply(200, {"success": order.state == "Canceled", **self._state(order)})

    def _hand_out(self, order, request_id):
        self.counter.wait()
        order.state = "Completed"
        self._call_back(order, request_id)

    def take_back(self, order_id):
        """The customer returns all that an order has brought."""
        order = next(order for order in self.goods_orders.values() if order.request["order_Id"] == order_id)
        order.state = "Returned"
        self._restock(order)
        self._call_back(order, "", trannum=next(self._transactions))

    def _restock(self, order):
        self.stock.update({item["id"]: item["count"] for item in order.goods})

    def _state(self, order):
        return {"Id": order.request["Id"], "order_Id": order.request["order_Id"], "client_Id": order.client,
                "extended_order_id": order.number, "status": order.state, "smena_num": 1, "goods": order.goods,
                "sum": round(sum(item["price"] * item["count"] for item in order.goods), 2),
                "StationDate": datetime.now().isoformat(timespec="seconds"), "TimeUTC": int(time.time()),
                "StationDateUTC": datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")}

    def _call_back(self, order, request_id, **members):
        """Repeats the news until the gateway has taken or refused it."""
        state = self._state(order)
        body = {**state, "appName": order.request["appName"], "opStatus": order.state, "opSumma": state["sum"], **members}
        keys = ",".join([order.request["apikey"], order.request["proxykey"], self.nodekey, self.nodeapikey])
        deadline = time.monotonic() + 60
        while not self._closed and time.monotonic() < deadline:
            try:
                status = http("POST", f"{self.gateway_url}/api/_{body['appName'].lower()}/callback/status", json=body,
                              headers={"X-API-Key": keys, "X-Request-ID": request_id}).status_code
            except requests.RequestException:
                status = None
            self.reports.append(("/callback/status", body["order_Id"], status))
            self.on_report("/callback/status", status)
            if (status or 500) < 500:
                return
            time.sleep(0.1)


class StandInShop(GoodsStation):
    """A shop that has ten of every article that it is asked for, at the price of the first order that names it."""

    def __init__(self, gateway_url, port=0):
        super().__init__(gateway_url, {}, port=port)

    def _reserve(self, call):
        for item in call.json.get("goods", []):
            if isinstance(item, dict) and "id" in item:
                self.goods_prices.setdefault(str(item["id"]), item.get("price", 0))
                self.stock.setdefault(str(item["id"]), 10)
        return super()._reserve(call)


def main(arguments=None):
    parser = stand_in_options(
        "python3 -m sim.goods_station",
        "A stand-in for one station of an installed gateway, with a shop. It serves what python3 -m sim.station "
        "serves, and the shop's calls: it reserves, hands out and releases goods, ten of every article, and tells the "
        "gateway when it has handed an order out. It listens on 127.0.0.1; give the station that address as its url. "
        "Ctrl-C stops it.")
    stand_in(StandInShop, parser, arguments)


if __name__ == "__main__":
    main()
