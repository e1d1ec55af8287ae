"""Companies, stations and contracts in the gateway database, in the standard shape of db/demo/gateway.sql."""

import itertools
from dataclasses import dataclass

from .basics import new_secret
from .postgres import Database

_company_numbers = itertools.count(1)
_login_numbers = itertools.count(1)
_station_numbers = itertools.count(101)


def new_station_number():
    """One that no other station of this process has."""
    return next(_station_numbers)


@dataclass
class StationRecord:
    database: Database
    uid: str
    number: int

    def configure(self, **params):
        """Changes the station's "params"; None removes one."""
        self.database.run("UPDATE station_links SET params = jsonb_strip_nulls(params || %s)"
                          " WHERE station_uid = %s AND id_tvon IS NULL", params, self.uid)


@dataclass
class Contract:
    database: Database
    uid: str
    apikey: str

    def configure(self, **params):
        """Changes the key block's "params"; None removes one."""
        self.database.run("UPDATE contracts SET params = jsonb_strip_nulls(params || %s) WHERE uid = %s",
                          params, self.uid)

    def add_login(self):
        """A partner's user of this contract. Returns its login and its password."""
        login, password = f"partner{next(_login_numbers)}", new_secret()
        self.database.run("INSERT INTO partner_users VALUES (%s, %s, tvon.password_hash(%s))", login, self.uid, password)
        return login, password

    def order(self, order_id):
        """The stored order that the partner knows by this id, or None."""
        return self.database.value("SELECT order_data(uid::text) FROM orders WHERE contract_uid = %s AND orderid = %s",
                                   self.uid, order_id)


class Company:
    def __init__(self, database, parent=None, name="Тверская топливная компания"):
        self.database, self.name = database, name
        self.path = f"NODE{next(_company_numbers)}"
        self.uid = str(database.value("SELECT demo.add_company(%s, %s, %s)", self.path, name, parent and parent.uid))

    def configure(self, **params):
        """Changes the company's "params"; None removes one."""
        self.database.run("UPDATE companies SET params = jsonb_strip_nulls(params || %s) WHERE uid = %s",
                          params, self.uid)

    def add_subsidiary(self):
        return Company(self.database, self, "Дочерняя компания")

    def add_station(self, **params):
        number = new_station_number()
        uid = self.database.value("SELECT demo.add_station(%s, %s, %s)", self.uid, number, params)
        return StationRecord(self.database, str(uid), number)

    def add_contract(self, api, **params):
        apikey = new_secret()
        uid = self.database.value("SELECT demo.add_contract(%s, %s, %s, %s)", self.uid, api, apikey, params)
        return Contract(self.database, str(uid), apikey)
