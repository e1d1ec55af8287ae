"""The forwarder, and through it the HTTP client that every plug-in uses."""

import json
import ssl
import subprocess

import pytest

from sim.basics import new_secret, reserve_port
from sim.peer import Peer
from support import Probe


@pytest.mark.parametrize("sender, arguments, sent", [
    ("send_request", {"args": "a=1", "data": {"b": 2.0}}, ("POST", "/x?a=1", b'{"b":2}')),
    ("send_request", {"args": "a=1"}, ("POST", "/x", b"a=1")),
    ("send_request", {}, ("POST", "/x", b"")),
    ("post_json", {"args": "a=1", "data": []}, ("POST", "/x?a=1", b"[]")),
    ("post_simple", {"args": "a=1"}, ("POST", "/x", b"a=1")),
    ("post_simple", {}, ("GET", "/x", b"")),
])
def test_each_sender_builds_its_request_and_returns_any_answer(probe, peer, sender, arguments, sent):
    peer.reply("/x", 404, b"not here")
    outcome = getattr(probe, sender)(url=peer.url + "/x", **arguments)
    assert (outcome.result, outcome.text) == (404, "not here")
    [call] = peer.calls
    assert (call.method, call.target, call.body) == sent
    assert (call.headers["Content-Type"] == "application/json") == ("data" in arguments)


def test_failures_become_an_error_answer(probe, peer, mute_port):
    peer.reply("/file", 302, headers={"Location": "ftp://127.0.0.1/"})
    peer.reply("/loop", 302, headers={"Location": "/loop"})
    for outcome, status, code, text in [
        (probe.send_request(url=""), 503, 2, "Не задан базовый URL сервиса"),
        (probe.post_json(url=peer.url), 400, 2, "Отсутствуют POST-данные"),
        (probe.post_simple(url=f"http://127.0.0.1:{reserve_port()}/?apikey={new_secret()}"), 502, 7, "Ошибка отправки запроса"),
        (probe.post_simple(url=f"http://127.0.0.1:{mute_port}", send_timeout=1), 502, 28, "Ошибка отправки запроса"),
        (probe.post_simple(url="file:///etc/passwd"), 502, 1, "Ошибка отправки запроса"),
        (probe.post_simple(url=peer.url + "/file"), 502, 1, "Ошибка отправки запроса"),
        (probe.post_simple(url=peer.url + "/loop"), 502, 47, "Ошибка отправки запроса"),
    ]:
        error = json.loads(outcome.text)
        assert (outcome.result, error["curlerr"], error["msg"]) == (status, code, text)
    assert len(peer.received("/loop")) == 11


def test_certificates_are_verified_unless_that_is_switched_off(own_gateway, database, start, tmp_path):
    certificate, key = tmp_path / "certificate.pem", tmp_path / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ed25519", "-nodes", "-subj", "/CN=station", "-days", "1",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate],
                   check=True, capture_output=True)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(certificate, key)
    station = start(Peer(tls))
    for settings, status in [({}, 502), ({"tvon.tls.ca_file": str(certificate)}, 200), ({"tvon.tls.verify": False}, 200)]:
        assert Probe(own_gateway(database, settings)).post_simple(url=station.url).result == status
