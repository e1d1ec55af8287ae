"""The back-end of the goods application: it reads the catalogue, orders goods, and records the notices that come back."""

from types import SimpleNamespace

from .gateway import http
from .peer import Peer


def open_shop(central, company):
    """Puts the catalogue of db/demo/central_goods.sql into the central database. Returns its ids, and `prices`."""
    ids = SimpleNamespace(**central.value("SELECT demo.add_goods(%s)", company.path))
    ids.prices = {ids.coffee: 150, ids.water: 45.5, ids.washer: 320}
    return ids


class NvGoods(Peer):
    def __init__(self, gateway, company, **params):
        super().__init__()
        self.mount = gateway.mount("NVGOODS")
        self.company = company
        self.contract = company.add_contract("NVGOODS", proxykey=gateway.node_key, upstream_baseurl=self.url + "/",
                                             product_map="goods", **params)
        self.apikey = self.contract.apikey
        company.database.run("SELECT demo.add_goods_product(%s)", self.contract.uid)

    def request(self, method, path, headers=None, **arguments):
        return http(method, self.mount + path, headers={"X-API-Key": self.apikey, **(headers or {})}, **arguments)

    def get(self, path, **params):
        return self.request("GET", path, params=params)

    def post(self, path, body, **headers):
        return self.request("POST", path, json=body, **headers)

    def sync(self, catalogue, **members):
        return self.post(f"/sync/{catalogue}", {"root": self.company.path, **members})

    @staticmethod
    def new_order(station, order_id, **members):
        """Two of the station's first article."""
        article, price = next(iter(station.goods_prices.items()))
        return {"gasStationId": str(station.number), "order_Id": order_id, "ContractId": "default",
                "goods": [{"id": article, "count": 2, "price": price}], **members}

    def create(self, station, order_id="G-1", **members):
        return self.post("/createGoodsOrder", self.new_order(station, order_id, **members))

    def confirm(self, order_id="G-1", **members):
        return self.post("/confirmGoodsOrder", {"order_Id": order_id, **members})

    def cancel(self, order_id="G-1", **members):
        return self.post("/cancelGoodsOrder", {"order_Id": order_id, **members})

    def notice(self, count=1):
        """The call that told of a change of state, once it has come."""
        return self.wait_for("/statusGoodsOrder", count)
