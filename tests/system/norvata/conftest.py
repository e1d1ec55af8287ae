import pytest

from sim.norvata import Norvata
from support import NO_PARTNER_PAUSES


@pytest.fixture
def norvata(start, gateway, company):
    return start(Norvata(gateway, company, **NO_PARTNER_PAUSES))


@pytest.fixture
def order(norvata, station, finished):
    """Order A-1, as stored while its pump is ready and waits for the driver."""
    station.nozzle.clear()
    assert norvata.order(station).status_code == 200
    finished()
    norvata.calls.clear()
    return norvata.contract.order("A-1")
