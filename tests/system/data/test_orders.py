"""The order operations, and the rules that the reference schema guards."""

import uuid

import pytest

from sim.network import Company
from support import SANITIZED, Probe, in_parallel, includes


@pytest.fixture
def contract(company):
    return company.add_contract("PROBE")


@pytest.fixture
def order(probe, contract):
    record = {"orderid": "A'1", "contract_uid": contract.uid, "price": 50, "station_status": 0}
    return probe.runOrderCreate(order=record, supplement={"from": "partner"}).out


def test_an_order_is_created_once(probe, contract):
    outcomes = in_parallel(10, lambda: probe.runOrderCreate(order={"orderid": "A", "contract_uid": contract.uid}))
    assert sorted(outcome.result for outcome in outcomes) == [200] + [409] * 9
    assert {outcome.out.get("errmsg") for outcome in outcomes} == {None, "Заказ уже зарегистрирован"}


def test_an_order_is_found_by_its_id_or_under_its_own_contract(probe, company, contract, order):
    assert probe.getOrderData(id=order["id"]).out == order
    for request, status in [
        ({"id": order["id"]}, 200),
        ({"orderid": "A'1", "apikey": contract.apikey}, 200),
        ({"orderid": "A'1", "contract_uid": contract.uid, "apikey": "ignored"}, 200),
        ({"orderid": "A'1", "apikey": company.add_contract("PROBE").apikey}, 404),
        ({"id": "no uuid"}, 404), ({"orderid": "A'1"}, 400), ({"apikey": contract.apikey}, 400), ([], 400),
    ]:
        found = probe.getOrderApiData(order=request)
        assert (found.result, found.out) == (status, order if status == 200 else "untouched"), request


@pytest.mark.parametrize("first, then, status, state, volume", [
    ("Fueling", "Created", 200, "Created", 2),
    ("Completed", "Fueling", 200, "Completed", 1),
    ("Expire", "Created", 200, "Expire", 1),
    ("UserCanceled", "completed", 200, "Completed", 2),
    ("Completed", "Completed", 200, "Completed", 2),
    ("Completed", "Returned", 200, "Returned", 2),
    ("Returned", "Completed", 200, "Returned", 1),
    ("Returned", "Ready", 200, "Returned", 1),
    ("Canceled", "StationCanceled", 200, "StationCanceled", 2),
    ("Completed", "StationCanceled", 400, "Completed", 1),
    ("Completed", "Expire", 400, "Completed", 1),
    ("Created", "Nonsense", 400, "Created", 1),
])
def test_an_ended_order_is_never_reopened(probe, order, first, then, status, state, volume):
    stale = probe.runOrderUpdate(order={"id": order["id"], "StationStatus": first, "vol": "1"}).out
    updated = probe.runOrderUpdate(order={**stale, "StationStatus": then, "vol": "2"})
    assert (updated.result, "err" in updated.out) == (status, status == 400)
    includes(probe.getOrderData(id=order["id"]).out, StationStatusName=state, vol=volume)


def test_an_update_is_partial_and_never_changes_what_was_ordered(probe, contract, order):
    probe.runOrderUpdate(order={"orderid": "A'1", "contract_uid": contract.uid, "station_status": 4, "price": 99})
    updated = probe.runOrderUpdate(order={"id": order["id"], "station_status": -1}, supplement={"event": 1}).out
    assert updated == {**order, "StationStatusId": 4, "StationStatusName": "Fueling", "data": {"event": 1}}


def test_an_order_key_is_issued_and_withdrawn(probe, log, order):
    token = log.forbid(probe.runOrderAuth(order={"id": order["id"]}).out["token"])
    assert probe.getOrderData(id=order["id"]).out["token"] == token
    assert probe._del_OrderAuth(id=order["id"]).status == 200
    assert log.forbid(probe.runOrderAuth(order={"id": order["id"]}).out["token"]) != token
    final = probe._proc_OrderFinalize(order={"id": order["id"], "StationStatus": "Completed"}).result
    includes(final, StationStatusId=5, token=None)
    assert (probe.runOrderAuth(order={"id": 17}).result, probe.runOrderAuth(order={"id": str(uuid.uuid4())}).result) == (400, 404)


def test_the_status_of_a_refused_creation_is_a_failure_status(own_gateway, own_database):
    own_database.run("CREATE OR REPLACE FUNCTION order_create(rec jsonb, partner_request jsonb) RETURNS json RETURN rec")
    probe = Probe(own_gateway(own_database))
    for result, status in [({"err": None}, 200), ({"err": False}, 400), ({"err": 1, "_code": "409"}, 409),
                           ({"err": 1, "_code": 200}, 400), ({"err": 1, "_code": 700}, 400)]:
        outcome = probe.runOrderCreate(order=result)
        assert (outcome.result, outcome.out) == (status, result)


def test_pushes_change_what_a_station_offers(probe, company, contract):
    station = company.add_station()
    prices = [{"id_shop": station.number, "prodcod": 92, "price": 51.5}, {"id_shop": station.number, "prodcod": 1}, 7]
    assert probe.run_station_prices_update(data=prices).out == {"updated": 1, "skipped": 2}
    config = {"id_shop": station.number, "pumps": [{"trk": 3, "prodcod": 92}]}
    assert probe.run_station_config_update(data=config).out == probe.run_station_config_update(data=[config]).out
    found = probe.getStationParams(key=contract.apikey, station=str(station.number)).out
    offer = found[contract.apikey]["StationIds"][station.uid]["Config"]
    assert (offer["Pumps"], offer["mapProducts"]["a92"]["price"]) == ({"3": [92]}, 51.5)
    assert (probe.run_station_prices_update().result, probe.run_station_prices_update(data={}).result) == (400, 500)


@pytest.mark.skipif(SANITIZED, reason="a sanitizer holds back what is freed")
def test_a_statements_values_are_let_go_before_its_answer_is_read(own_gateway, own_database):
    """An order of N MiB is held, at its peak, as the request's text and tree, the statement's values, the connection's
    buffers, and the stored order that comes back with its tree: about 9 N. The values are let go once they are sent,
    before the answer is read, which keeps N of it."""
    gateway = own_gateway(own_database, {"service.worker_threads": 1, "security.content_length_limit": 65536})
    probe, contract = Probe(gateway), Company(own_database).add_contract("PROBE")
    ids = iter(range(100))

    def create(mib):
        record = {"orderid": f"V-{next(ids)}", "contract_uid": contract.uid, "price": 50, "station_status": 0}
        assert probe.runOrderCreate(order=record, supplement={"text": "v" * (mib << 20)}).result == 200

    small, large = (gateway.peak_rise_mib(lambda: create(1), lambda mib=mib: create(mib)) for mib in (8, 16))
    assert (large - small) / 8 < 9.5, (small, large)
