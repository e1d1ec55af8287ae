"""Two gateways on one database, behind nginx. They share nothing else."""

from types import SimpleNamespace

import pytest

from sim.nginx import Nginx
from sim.norvata import Norvata
from sim.station import Station
from support import in_parallel

pytestmark = pytest.mark.concurrent


@pytest.fixture
def cluster(own_gateway, database, company, start):
    first = own_gateway(database)
    second = own_gateway(database, node_key=first.node_key)
    balancer = start(Nginx("location / { proxy_pass http://nodes; }", workers=1,
                           upstreams=f"upstream nodes {{ server 127.0.0.1:{first.port}; server 127.0.0.1:{second.port}; }}"))
    norvata = start(Norvata(first, company))
    norvata.mount = norvata.mount.replace(first.url, balancer.url)
    return SimpleNamespace(nodes=[first, second], norvata=norvata, station=start(Station(balancer.url)).register(company))


def test_an_order_posted_to_both_nodes_at_once_is_fuelled_once(cluster):
    names = [f"A-{number}" for number in range(10)]
    for name in names:
        answers = in_parallel(8, lambda: cluster.norvata.order(cluster.station, name))
        assert sorted(answer.status_code for answer in answers) == [200] + [409] * 7
    cluster.norvata.notice("completed", len(names))
    assert sorted(cluster.station.wait_idle().fuelled) == names
    assert all(f"Заказ '{name}'" in node.log() for node in cluster.nodes for name in names)


def test_an_order_taken_by_one_node_is_completed_through_the_other(cluster):
    cluster.station.nozzle.clear()
    assert cluster.norvata.order(cluster.station).ok
    cluster.norvata.notice("fueling")
    taker, other = sorted(cluster.nodes, key=lambda node: "Начало выполнения заказа" not in node.log())
    assert taker.stop() == 0

    cluster.station.nozzle.set()
    assert cluster.norvata.notice("completed")["litre"] == "10.000"
    assert cluster.norvata.contract.order("A-1")["StationStatusName"] == "Completed"
    assert "Принят статус ЗАВЕРШЕНИЯ ЗАКАЗА" in other.log()
