"""Petrix's back-end. It only asks; the gateway never calls it."""

from .gateway import http


class Petrix:
    def __init__(self, gateway, company):
        self.mount = gateway.mount("PETRIX")
        self.contract = company.add_contract("PETRIX", proxykey=gateway.node_key)
        self.apikey = self.contract.apikey

    def get(self, path, key=None, **params):
        return http("GET", self.mount + path, params=params, headers={"X-API-Key": self.apikey if key is None else key})
