import pytest

from sim.central import Node
from sim.network import Company


@pytest.fixture
def node(gateway, company, central):
    return Node(gateway, company, central)


@pytest.fixture
def own_node(own_gateway, own_database, central):
    """With a station to import, on a gateway and a gateway database that the test may break."""
    node = Node(own_gateway(own_database), Company(own_database), central)
    node.add_station()
    return node
