"""Norvata's back-end: it sends orders to the gateway, and records the notices that come back."""

from .gateway import http
from .peer import Peer


class Norvata(Peer):
    def __init__(self, gateway, company, api="NORVATA", **params):
        super().__init__()
        self.mount = gateway.mount(api)
        self.contract = company.add_contract(api, proxykey=gateway.node_key, upstream_baseurl=self.url + "/", **params)
        self.apikey = self.contract.apikey

    def request(self, method, path, params=None, **arguments):
        return http(method, self.mount + path, params={"apikey": self.apikey, **(params or {})}, **arguments)

    def get(self, path, **params):
        return self.request("GET", path, params)

    @staticmethod
    def new_order(station, order_id, **members):
        """Ten litres of АИ-92 at pump 1."""
        return {"Id": order_id, "Status": "OrderCreated", "StationExtendedId": str(station.number), "ColumnId": 1,
                "FuelMarka": "a92", "PriceFuel": 50, "OrderType": "Liters", "OrderVolume": 10, "Litre": 10, "Sum": 500,
                "ContractId": "default", **members}

    def order(self, station, order_id="A-1", **members):
        return self.request("POST", "/order", json=self.new_order(station, order_id, **members))

    def change(self, status, order_id="A-1", **members):
        return self.request("POST", "/order", json={"Id": order_id, "Status": status, **members})

    def notice(self, kind, count=1):
        """The body of a notice ("accept", "completed", ...), once it has come."""
        return self.wait_for(f"/order/{kind}/", count).json

    @property
    def kinds(self):
        """Of the notices so far, in order."""
        return [call.path.split("/")[2] for call in self.calls]
