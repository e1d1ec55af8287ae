"""Hundreds of orders while everything that can fail does."""

import random
import signal
import time
from collections import Counter
from concurrent.futures import ThreadPoolExecutor
from threading import Semaphore

import pytest
import requests

from sim.basics import is_listening, wait_for
from sim.kerova import EVENTS, Kerova
from sim.network import Company
from sim.norvata import Norvata
from sim.station import Station
from support import NO_PARTNER_PAUSES, NO_STATION_PAUSES

pytestmark = pytest.mark.concurrent

ORDERS_PER_FAULT = 80


def make_unreliable(peer, paths):
    """Of the calls to these paths, some are lost before they act, some after, and some are slow."""
    chance = random.Random(1)

    def misbehave(call):
        luck = chance.random()
        if luck < 0.1:
            return None
        if luck < 0.2:
            time.sleep(chance.random() / 5)
        reply = peer.serve(call)
        return None if luck > 0.9 else reply

    for path in paths:
        peer.intercept(path, misbehave)


def order_until_answered(partner, station, name):
    """As a partner does: the same order again, until the gateway has said yes or no."""
    def attempt():
        try:
            status = partner.order(station, name).status_code
        except requests.RequestException:
            return None
        return status if status < 500 and status != 404 else None  # 404 comes from a gateway without its database.
    return wait_for(attempt, f"an answer to {name}", seconds=120)


def test_no_fault_loses_an_order_or_fuels_one_twice(own_gateway, restartable_database, start):
    database, company = restartable_database, Company(restartable_database)
    gateway = own_gateway(database, {"logging.level": "info"})
    station = start(Station(gateway.url)).register(company, **NO_STATION_PAUSES)
    partners = [start(kind(gateway, company, **NO_PARTNER_PAUSES)) for kind in (Norvata, Kerova)]
    make_unreliable(station, ["/order", "/order/fueling", "/callback/canceled"])
    make_unreliable(partners[0], [f"/order/{kind}/" for kind in ("accept", "fueling", "volume", "completed", "canceled")])
    make_unreliable(partners[1], [EVENTS])

    def reload():
        gateway.process.send_signal(signal.SIGHUP)
        wait_for(lambda: not is_listening(gateway.port), "the reload to begin")
        gateway.wait_until_listening()

    def restart():
        assert gateway.stop() == 0
        gateway.start()

    faults = [database.server.restart, reload, database.server.restart, restart]
    answered, statuses = Semaphore(0), {}

    def send(number):
        try:
            statuses[f"F-{number}"] = order_until_answered(partners[number % 2], station, f"F-{number}")
        finally:
            answered.release()

    with ThreadPoolExecutor(8) as senders:
        sent = []
        for fault in faults:  # Each strikes in the middle of a batch.
            sent += [senders.submit(send, len(sent) + number) for number in range(ORDERS_PER_FAULT)]
            for _ in range(ORDERS_PER_FAULT // 2):
                answered.acquire()
            fault()
            for _ in range(ORDERS_PER_FAULT // 2):
                answered.acquire()
        for order in sent:
            order.result()

    for peer in (station, *partners):
        peer.behave()
    for partner, name in zip(partners, ("last-N", "last-K")):
        assert partner.order(station, name).ok, "the gateway serves again with no one's help"
    wait_for(lambda: {"last-N", "last-K"} <= set(station.fuelled), "the last orders")
    wait_for(lambda: gateway.log().count("Начало выполнения заказа") == gateway.log().count("Завершение обработки данных заказа"))
    station.wait_idle()

    stored = {row["orderid"]: row["station_status"] for row in database.rows("SELECT orderid, station_status FROM orders")}
    completed = {name for path, name, status in station.reports if path == "/order/cb/complete" and status == 200}
    assert set(statuses.values()) <= {200, 202, 409} and statuses.keys() <= stored.keys()
    assert max(Counter(station.fuelled).values()) == 1
    assert completed == set(station.fuelled) and {stored[name] for name in completed} == {5}
    assert len(completed) > len(statuses) / 2, "or the drill has shown little"
    assert gateway.stop() == 0
