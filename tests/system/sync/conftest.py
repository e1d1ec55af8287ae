import contextlib
import socket
import threading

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


@pytest.fixture
def falls_silent(central):
    """Makes ports that pass connections on to the central database until the client sends a marker. From then on they
    hold the connection open and pass nothing on, either way, as a host that has stopped answering does."""
    sockets = []

    def pump(source, target, marker, silent):
        try:
            while data := source.recv(65536):
                if marker and marker in data:
                    silent.set()
                if not silent.is_set():
                    target.sendall(data)
        except OSError:
            pass

    def serve(listener, marker):
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            upstream = socket.create_connection((central.profile["dbhost"], central.profile["dbport"]))
            sockets.extend([client, upstream])
            silent = threading.Event()
            threading.Thread(target=pump, args=(client, upstream, marker, silent), daemon=True).start()
            threading.Thread(target=pump, args=(upstream, client, None, silent), daemon=True).start()

    def port(marker):
        listener = socket.create_server(("127.0.0.1", 0))
        sockets.append(listener)
        threading.Thread(target=serve, args=(listener, marker), daemon=True).start()
        return listener.getsockname()[1]

    yield port
    for each in sockets:
        with contextlib.suppress(OSError):
            each.shutdown(socket.SHUT_RDWR)
        each.close()
