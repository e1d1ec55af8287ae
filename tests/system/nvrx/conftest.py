import pytest

from sim.nvrx import Nvrx
from sim.nvrx_station import SqlStation, create_station_database


@pytest.fixture(scope="session")
def station_database(postgres):
    return create_station_database(postgres)


@pytest.fixture(scope="session")
def lax_central(postgres):
    """A central database that reads backslash escapes in every plain literal, as servers once did."""
    database = postgres.create_database("central_with_escapes", "central")
    with postgres.connect("postgres") as admin:
        admin.execute(f'ALTER DATABASE "{database.name}" SET standard_conforming_strings = off')
    return database


@pytest.fixture
def station(start, gateway, company, central, station_database):
    """The central database knows it too."""
    station = start(SqlStation(gateway.url, station_database)).register(company)
    central.run("SELECT demo.add_station(%s, 0)", station.number)
    return station


@pytest.fixture
def nvrx(gateway, company, central, log):
    customer = Nvrx(gateway, company, central)
    customer.log_in()
    log.forbid(customer.token)
    return customer
