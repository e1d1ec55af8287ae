"""A station that runs the SQL it is sent, on a real database."""

import itertools

import psycopg

from .basics import PROJECT
from .peer import Reply
from .station import Station

_station_databases = itertools.count(1)

# What the gateway sends a station for Nvrx: SQL to run.
SQL_ROUTES = ("/batch/dumpData", "/pricectl/change", "/postctl/run/delivery")


def create_station_database(postgres):
    """Any number of stations can share it, and a server can have any number of them."""
    database = postgres.create_database(f"station{next(_station_databases)}", "central")
    database.run((PROJECT / "db/demo/station.sql").read_text())
    return database


class SqlStation(Station):
    def __init__(self, gateway_url, database):
        super().__init__(gateway_url)
        self.database = database
        self.routes |= dict.fromkeys(SQL_ROUTES, self._run)

    def register(self, company, **params):
        super().register(company, **{"allow_postctl": True, "allow_postctl_run_delivery": True, **params})
        self.database.run("SELECT demo.add_station(%s, 0)", self.number)
        return self

    def _run(self, call):
        return run_sql(self.database, call)


def run_sql(database, call):
    """Answers with the first cell of the last statement."""
    try:
        results = database.run("\n".join(call.json["q"]))
    except psycopg.Error as error:
        return Reply(500, {"msg": str(error)})
    while results.nextset():
        pass
    row = results.fetchone() if results.description else None
    return Reply(200, next(iter(row.values()))) if row else Reply(200)
