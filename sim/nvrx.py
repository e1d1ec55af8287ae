"""The Nvrx customer's back-end. It only asks; the gateway never calls it."""

import shutil
from urllib.parse import quote

from .basics import PROJECT
from .gateway import http


class Nvrx:
    """Its key has a copy of the sample templates, in the folder `templates`, and may use them all."""

    def __init__(self, gateway, company, central):
        self.mount = gateway.mount("NVRXDUMP")
        self.contract = company.add_contract(
            "NVRXDUMP", proxykey=gateway.node_key, ztr_profile=gateway.write_profile(central), allow_prices_query=True,
            pricectl_change_query="change_price.sql", postctl_run_delivery_query="register_delivery.sql")
        self.templates = shutil.copytree(PROJECT / "etc/profiles/nvrx", gateway.profiles / self.contract.uid)
        self.contract.configure(sql_path=self.templates.name)
        self.login, self.password = self.contract.add_login()
        self.token = None

    def log_in(self, **credentials):
        answer = http("POST", self.mount + "/auth", json={"login": self.login, "password": self.password, **credentials})
        self.token = answer.json().get("token", self.token)
        return answer

    def post(self, path, authorization=None, **arguments):
        header = f"Bearer {self.token}" if authorization is None else authorization
        return http("POST", self.mount + path, headers={"Authorization": header}, **arguments)

    def dump(self, shop, members=None, **query):
        return self.post("/batch/get", params={"type": "prices", **query},
                         json={"shop": shop, "start": "2024-01-01", **(members or {})})

    def change_price(self, shop, **members):
        return self.post("/pricectl/change", json={"shop": shop, "id_list": "92", "price": 51.9, **members})

    def register(self, shop, run_type="delivery", **members):
        waybill = {"number": "1", "prodcod": 92, "litres": 5000}
        return self.post(f"/postctl/run/{quote(run_type)}", json={"shop": shop, "type": run_type, "data": waybill, **members})
