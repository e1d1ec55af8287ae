"""One PostgreSQL and one gateway for each test process. A test makes a company of its own, so tests do not meet."""

import itertools
import socket
from contextlib import ExitStack

import pytest

from sim.gateway import PLUGINS, Gateway, register_plugins
from sim.network import Company
from sim.peer import Peer
from sim.postgres import Postgres
from sim.station import Station
from support import NO_STATION_PAUSES, SANITIZED, VERBOSE, Log, Probe

# A sanitized server runs several times slower; its tests have as many times the limit of pytest.ini.
SANITIZED_SLOWDOWN = 4


def pytest_collection_modifyitems(config, items):
    if SANITIZED:
        limit = SANITIZED_SLOWDOWN * float(config.getini("timeout"))
        for item in items:
            if item.get_closest_marker("timeout") is None:
                item.add_marker(pytest.mark.timeout(limit))


_database_numbers = itertools.count(1)


def gateway_database(postgres):
    database = postgres.create_database(f"gateway{next(_database_numbers)}", "gateway")
    register_plugins(database, {**PLUGINS, "PROBE": "probe-plugin"})
    return database


@pytest.fixture(scope="session")
def postgres():
    with Postgres() as server:
        yield server


@pytest.fixture(scope="session")
def database(postgres):
    return gateway_database(postgres)


@pytest.fixture(scope="session")
def central(postgres):
    """The central database. `gateway.write_profile(central)` leads a gateway to it."""
    return postgres.create_database("central", "central")


@pytest.fixture(scope="session")
def shared_gateway(database):
    with Gateway(database, VERBOSE) as gateway:
        yield gateway
        assert gateway.stop() == 0, gateway.log()[-5000:]


@pytest.fixture
def log(shared_gateway):
    """What the shared gateway logs during this test. No secret may be in it."""
    watched = Log(shared_gateway)
    yield watched
    watched.check()


@pytest.fixture
def gateway(shared_gateway, log):
    return shared_gateway


@pytest.fixture
def probe(gateway):
    return Probe(gateway)


@pytest.fixture
def company(database):
    return Company(database)


@pytest.fixture
def start():
    """Starts a server or a simulator, and stops it after the test."""
    with ExitStack() as stack:
        yield stack.enter_context


@pytest.fixture
def peer(start):
    return start(Peer())


@pytest.fixture
def station(start, gateway, company):
    return start(Station(gateway.url)).register(company, **NO_STATION_PAUSES)


@pytest.fixture
def finished(log):
    """Waits until the gateway has taken the last step of this many refuelling orders, or changes of one."""
    return lambda count=1: log.wait_for("Завершение обработки данных заказа", count)


@pytest.fixture
def own_database(postgres):
    """For a test that changes the schema or the plug-in list."""
    return gateway_database(postgres)


@pytest.fixture
def restartable_database(start):
    """On a server of its own, `.server`, which the test may stop."""
    return gateway_database(start(Postgres()))


@pytest.fixture
def own_gateway(start):
    """Starts a gateway for a test that needs other settings, or sends signals. Its log is checked too."""
    logs = []

    def started(database, settings=None, **options):
        gateway = start(Gateway(database, {**VERBOSE, **(settings or {})}, **options))
        logs.append(Log(gateway, since=0))
        return gateway

    yield started
    for watched in logs:
        watched.check()


@pytest.fixture
def mute_port():
    """A port that takes connections and never says anything."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        yield listener.getsockname()[1]
