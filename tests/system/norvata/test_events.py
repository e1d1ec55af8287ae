"""What a station reports about an order, and who may report it."""

import uuid
from datetime import datetime, timezone

import pytest

from sim.basics import new_secret, wait_for
from sim.network import Company
from sim.norvata import Norvata
from support import includes


@pytest.fixture
def report(norvata, gateway, order):
    """Posts an event about order A-1 as its station would. A member that is None is left out."""
    def post(path, partner=norvata, **members):
        body = {"id": order["id"], "orderid": "A-1", "proxykey": gateway.node_key, "appName": "NORVATA", "vol": "9.5",
                "message": "Вставьте пистолет", **members}
        return partner.request("POST", f"/order/{path}", json={name: value for name, value in body.items() if value is not None})
    return post


def test_a_completion_is_stored_and_passed_on(norvata, report):
    assert report("completed", volcompleted=9.25, trannum="12ab", TimeUTC=1714558830.125, StationDateEnd="local").ok
    includes(norvata.contract.order("A-1"), StationStatusId=5, vol=9.5, volcompleted=9.25, trannum="12ab",
             DateEnd="2024-05-01T10:20:30.125Z", StationDateEnd="local")
    includes(norvata.notice("completed"), litre="9.250", extended_order_id=12, extended_date="2024-05-01T10:20:30.125Z")
    assert report("cb/cancel").status_code == 400, "the fuel is gone"


@pytest.mark.parametrize("time", [None, 1e300])
def test_a_completion_without_time_or_order_id(norvata, report, time):
    before = datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%S")
    assert report("cb/complete", orderid=None, TimeUTC=time, StationDateEnd="local").ok
    assert norvata.contract.order("A-1")["DateEnd"] >= before
    includes(norvata.notice("completed"), order_id="A-1", extended_date="local", extended_order_id=None)


def test_a_cancellation_is_stored_and_repeated_until_the_partner_takes_it(norvata, report):
    norvata.reply("/order/canceled/", 500, times=2)
    assert report("canceled", orderid=None, orderId="A-1").ok
    reason = "Отмена заказа (без указания причины)"
    includes(norvata.contract.order("A-1"), StationStatusName="StationCanceled", ReasonId="error", Reason=reason)
    assert norvata.notice("canceled", 3)["reason"] == reason


@pytest.mark.parametrize("order_id", ["A-1", None])
def test_volume_and_message_reach_the_partner(norvata, report, order_id):
    answer = report("volume", orderid=order_id)
    assert (answer.status_code, answer.headers["Content-Type"]) == (200, "application/json; charset=utf-8")
    includes(norvata.notice("volume"), order_id="A-1", litre="9.500", extended_order_id=None if order_id else 1001)
    wait_for(lambda: norvata.contract.order("A-1").get("vol") == 9.5, "the stored volume")
    assert norvata.contract.order("A-1")["StationStatusName"] == "Fueling"

    assert report("message", orderid=order_id, proxykey=None).ok
    includes(norvata.notice("message"), order_id="A-1", message="Вставьте пистолет")


def test_event_refusals(norvata, gateway, report, order):
    ends, signed = ["cb/complete", "cb/cancel"], ["cb/complete", "cb/cancel", "cb/volume"]
    every = [*signed, "cb/message"]
    for paths, members, status in [
        (every, {"apikey": ""}, 401), (signed, {"proxykey": None}, 401), (signed, {"proxykey": gateway.node_key.upper()}, 401),
        (every, {"id": ""}, 400), (every, {"appName": "Norvata"}, 400), ([*ends, "cb/message"], {"apikey": new_secret()}, 404),
        (ends, {"id": str(uuid.uuid4())}, 400), (ends, {"orderid": "A-2"}, 400), (["cb/cancel"], {"orderid": None}, 400),
        (["cb/complete", "cb/volume"], {"vol": None}, 400), (["cb/volume"], {"vol": "-1"}, 400),
        (["cb/volume"], {"vol": "nan"}, 400), (["cb/message"], {"message": ""}, 400),
    ]:
        assert [report(path, **members).status_code for path in paths] == [status] * len(paths), members
    for path in every:
        assert [norvata.request("POST", f"/order/{path}", data=body).status_code for body in ("", "null")] == [400, 412]
    for path in signed:  # The node key counts only in the body.
        moved = norvata.request("POST", f"/order/{path}", {"proxykey": gateway.node_key},
                                json={"id": order["id"], "orderid": "A-1", "appName": "NORVATA", "vol": "9.5"})
        assert (moved.status_code, moved.text) == (401, ""), path
    assert norvata.contract.order("A-1")["StationStatusName"] == "Created" and not norvata.calls


def test_a_key_reaches_only_its_own_orders(norvata, start, gateway, company, report, log):
    other = start(Norvata(gateway, company))
    assert [report(path, other).status_code for path in ("cb/complete", "cb/cancel", "auth")] == [400, 400, 404]
    assert report("cb/volume", other).ok and report("cb/message", other, orderid=None).ok
    log.wait_for("Ошибка выполнения передачи статуса заказа : Данные заказа не найдены")
    log.wait_for("Не задан идентификатор заказа для приложения")
    includes(norvata.contract.order("A-1"), StationStatusName="Created", vol=None)
    assert not norvata.calls and not other.calls


def test_the_key_of_an_order(norvata, report, order, log):
    issued = norvata.request("POST", "/order/auth", {"apikey": f"{norvata.apikey},b,c,d"},
                             json={"id": order["id"], "appName": "NORVATA"})
    assert log.forbid(issued.json()["token"]) == norvata.contract.order("A-1")["token"]
    for members, status in [({"id": ""}, 400), ({"appName": None}, 400), ({"id": str(uuid.uuid4())}, 404)]:
        assert report("auth", **members).json()["err"] == status
    for key, body, status in [("k", "", 500), ("k", "null", 412), ("", "{}", 401),
                              (new_secret(), '{"id": "1", "appName": "NORVATA"}', 401)]:
        assert norvata.request("POST", "/order/auth", {"apikey": key}, data=body).status_code == status
    norvata.change("Expire")
    assert report("auth").json() == {"err": 400, "msg": "Ошибка выдачи ключа авторизации"}


@pytest.mark.parametrize("order_data, statuses", [
    ("(1 / (length(order_id) - 1))::text::json", [500, 500, 500]),
    ("tvon.refusal(400, 'no')", [400, 400, 404]),
])
def test_when_the_order_cannot_be_read(own_gateway, own_database, start, order_data, statuses):
    """A failure is 500, so that the station repeats its event; a refusal is final."""
    own_database.run(f"CREATE OR REPLACE FUNCTION order_data(order_id text) RETURNS json RETURN {order_data}")
    gateway = own_gateway(own_database)
    norvata = start(Norvata(gateway, Company(own_database)))
    event = {"id": "1", "orderid": "A-1", "proxykey": gateway.node_key, "appName": "NORVATA", "vol": 1}
    assert [norvata.request("POST", f"/order/{path}", json=event).status_code
            for path in ("cb/complete", "cb/cancel", "auth")] == statuses
    assert "order_update" not in gateway.log()


def test_a_key_that_an_events_reason_quotes_stays_out_of_its_first_line(norvata, report, log):
    # The event is logged before its key is looked up.
    report("cb/cancel", reason=f"ключ {norvata.apikey} неверен")
    log.wait_for("ключ *** неверен")


def test_a_key_that_the_body_gives_and_its_reason_quotes_stays_out_of_its_first_line(norvata, gateway, order, log):
    # A station may give the key in the body instead of the query.
    body = {"id": order["id"], "orderid": "A-1", "proxykey": gateway.node_key, "appName": "NORVATA",
            "apikey": norvata.apikey, "reason": f"ключ {norvata.apikey} неверен"}
    assert norvata.request("POST", "/order/cb/cancel", params={"apikey": None}, json=body).ok
    log.wait_for("Причина : 'ключ *** неверен'")
