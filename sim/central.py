"""A company as the central database knows it, in the standard shape of db/demo/central.sql."""

import itertools

from .basics import wait_for

_proprietor_numbers = itertools.count(1)
_station_numbers = itertools.count(50001)  # Clear of those that are made in the gateway database.


class Node:
    """A company that is set up for the sync. Its stations are those of one proprietor."""

    def __init__(self, gateway, company, central):
        self.gateway, self.company, self.central = gateway, company, central
        self.proprietor = next(_proprietor_numbers)
        self.profile = gateway.write_profile(central)
        company.configure(proxykey=gateway.node_key, ztr_profile=self.profile)

    def add_station(self, number=None, **columns):
        """In the central database only, with `columns` of sd_ident on top. Returns its number."""
        number = number or next(_station_numbers)
        self.central.run("SELECT demo.add_station(%s, %s)", number, self.proprietor)
        for column, value in columns.items():
            self.central.run(f"UPDATE sd_ident SET {column} = %s WHERE id = %s", value, number)
        return number

    def request(self, kind, **params):
        asked = {"key": self.gateway.node_key, "root": self.company.path, "_com": self.proprietor, **params}
        return self.gateway.get(f"/sync/{kind}", params=asked)

    def status(self, kind):
        """The row of sync_status, or None before the first run."""
        return self.company.database.row("SELECT * FROM sync_status WHERE rootpath = %s AND kind = %s",
                                         self.company.path, kind)

    def outcome(self, kind):
        """The status that the last run wrote back, once it has."""
        wait_for(lambda: self.status(kind)["finished"], f"the sync of {kind} to end")
        return self.status(kind)["status"]

    def sync(self, kind, **params):
        self.request(kind, **params).raise_for_status()
        return self.outcome(kind)
