"""Kerova's back-end: it logs in, sends prepaid orders, and records the events that come back."""

from .basics import new_secret, wait_for
from .gateway import http
from .peer import Peer, Reply

EVENTS = "/callback/prepaid/events"


class Kerova(Peer):
    def __init__(self, gateway, company, **params):
        super().__init__()
        self.mount = gateway.mount("KEROVA")
        self.contract = company.add_contract("KEROVA", proxykey=gateway.node_key, upstream_baseurl=self.url, **params)
        self.apikey = self.contract.apikey
        self.login, self.password = self.contract.add_login()
        self.callback_token = new_secret()
        self.token = self.log_in().json()["token"]

    def serve(self, call):
        """Takes an event with the token of its order. It refuses any other, and quotes it."""
        header = call.headers["Authorization"]
        if header == f"Bearer {self.callback_token}":
            return Reply(204)
        return Reply(401, {"error": f"unknown token {header.removeprefix('Bearer ')}"})

    def log_in(self, **credentials):
        return http("POST", f"{self.mount}/auth/token", json={"login": self.login, "password": self.password, **credentials})

    def request(self, method, path, authorization=None, **arguments):
        header = f"Bearer {self.token}" if authorization is None else authorization
        return http(method, self.mount + path, headers={"Authorization": header}, **arguments)

    def get(self, path, **params):
        return self.request("GET", path, params=params)

    def new_order(self, station, order_id, **members):
        """АИ-92 for 510 roubles at pump 1."""
        return {"prepaidRefuelingId": order_id, "stationId": str(station.number), "pumpNumber": 1, "fuelProductId": "a92",
                "amount": {"amount": 510, "currency": "RUB"}, "callbackAccessToken": self.callback_token, **members}

    def order(self, station, order_id="P-1", **members):
        return self.request("POST", "/refueling/prepaid", json=self.new_order(station, order_id, **members))

    @property
    def states(self):
        """Of the events so far, in order."""
        return [call.json["state"] for call in self.calls]

    def event(self, state):
        """The first event of that state, once it has come with the right token."""
        return wait_for(lambda: next((call.json for call in self.calls if call.json["state"] == state
                                      and self.serve(call).status == 204), None), f"the event {state}")
