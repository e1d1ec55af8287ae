import pytest

from sim.kerova import Kerova
from support import NO_PARTNER_PAUSES


@pytest.fixture
def kerova(start, gateway, company, station, log):
    partner = start(Kerova(gateway, company, **NO_PARTNER_PAUSES))
    station.detailed_keys.add(partner.apikey)
    log.forbid(partner.token)
    return partner


@pytest.fixture
def order(kerova, station, finished):
    """Order P-1, as stored while its pump is ready and waits for the driver."""
    station.nozzle.clear()
    assert kerova.order(station).status_code == 202
    finished()
    kerova.calls.clear()
    return kerova.contract.order("P-1")
