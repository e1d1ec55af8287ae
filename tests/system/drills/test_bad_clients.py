"""Clients that take connections and give nothing."""

import resource
import socket

import pytest

from sim.basics import wait_for
from sim.norvata import Norvata
from sim.station import Station
from support import Log

pytestmark = pytest.mark.concurrent


def set_descriptor_limit(pid, limit):
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (limit, resource.prlimit(pid, resource.RLIMIT_NOFILE)[1]))


@pytest.fixture
def half_sent(start):
    """Opens connections that stop in the middle of a request."""
    set_descriptor_limit(0, max(4096, resource.getrlimit(resource.RLIMIT_NOFILE)[0]))

    def opened(gateway, count):
        clients = [start(socket.create_connection(("127.0.0.1", gateway.port), timeout=30)) for _ in range(count)]
        for number, client in enumerate(clients):
            client.sendall(b"POST /_init_ HTTP/1.1\r\nContent-Le" + (b"ngth: 2\r\n\r\nx" if number % 2 else b""))
        return clients
    return opened


def test_half_sent_requests_hold_nobody_up(half_sent, own_gateway, database, company, start):
    gateway = own_gateway(database, {"service.worker_threads": 2, "http.timeout": 600})
    station, norvata = start(Station(gateway.url)).register(company), start(Norvata(gateway, company))
    clients = half_sent(gateway, 2000)
    assert norvata.order(station).ok and norvata.notice("completed")

    clients[1].sendall(b"x")
    assert clients[1].recv(12) == b"HTTP/1.1 200", "they were all still waited for"
    assert gateway.stop() == 0, "and a stop does not wait for them"


def test_running_out_of_descriptors_does_not_end_the_server(half_sent, own_gateway, database):
    gateway = own_gateway(database)
    assert gateway.get("/api/_norvata/version").ok
    set_descriptor_limit(gateway.process.pid, 64)
    clients = half_sent(gateway, 200)
    Log(gateway, since=0).wait_for("Не удалось принять соединение")
    for client in clients:
        client.close()
    wait_for(lambda: gateway.get("/api/_norvata/version").ok, "the gateway to serve again")
