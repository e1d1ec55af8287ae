"""The web layer, as clients of every kind meet it."""

import socket
from http.client import HTTPConnection
from types import SimpleNamespace

import pytest

from sim.basics import wait_for
from sim.nginx import Nginx
from support import SANITIZED

TOOLS = "/api/_probe/tools"
ECHO = f"{TOOLS}/echo/a/b"


def connect(gateway):
    return socket.create_connection(("127.0.0.1", gateway.port), timeout=30)


def raw(gateway, data):
    """All that the gateway sends in answer to these bytes, until it closes the connection."""
    with connect(gateway) as client:
        client.sendall(data.encode())
        return client.makefile("rb").read().decode()


@pytest.mark.parametrize("method, path, status", [
    ("GET", "/", 412), ("DELETE", "/_init_", 200), ("GET", "/ping", 412), ("GET", "/ping/l3", 200),
    ("POST", "/ping/l3", 404), ("GET", "/ping/l3/", 404), ("GET", "/pingl3", 404), ("GET", "/status/more", 404),
    ("GET", "/nowhere", 404), ("PUT", ECHO, 404), ("GET", "/p%69ng/l3", 200),
])
def test_a_route_matches_the_whole_path_and_the_method(gateway, method, path, status):
    answer = gateway.request(method, path)
    assert (answer.status_code, answer.text) == (status, "")
    assert answer.headers["Content-Type"] == "text/html; charset=utf-8"


@pytest.mark.parametrize("mount", ["tools", "again"])
def test_captures_fields_and_headers_reach_the_handler_decoded(gateway, mount):
    answer = raw(gateway, f"POST /api/_probe/{mount}/echo/%D0%AF+1/x/y%20z?sort[by]=имя&a=1+2%2B&flag&bad=%z HTTP/1.0\r\n"
                          "x-probe: value \r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: 13\r\n\r\nfield=a%26b+c")
    assert answer.endswith('{"captures":["Я+1","x/y z"],"field":"a&b c","header":"value","length":13,'
                           '"query":[["sort[by]","имя"],["a","1 2+"],["flag",""],["bad","%z"]]}')


SMUGGLED = "GET /_init_ HTTP/1.1\r\n\r\n"
POST = f"POST {ECHO} HTTP/1.1\r\n"
CHUNKED = "Transfer-Encoding: chunked\r\n\r\n"


@pytest.mark.parametrize("wire, status", [
    # A body, and how it is framed.
    pytest.param(f"{POST}Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n2\r\nab\r\n0\r\n\r\n", 200, id="chunked"),
    pytest.param(f"{POST}Transfer-Encoding: gzip\r\n\r\n{SMUGGLED}", 400, id="other coding"),
    pytest.param(f"{POST}Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400, id="two codings"),
    pytest.param(f"{POST}Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 400, id="coding and length"),
    pytest.param(f"{POST}Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400, id="two lengths"),
    pytest.param(f"{POST}Transfer-Encoding: chunked\r\n\r\n1;" + "x" * 100_000, 400, id="endless chunk extension"),
    pytest.param(f"{POST}no colon\r\n\r\n", 400, id="broken header"),
    pytest.param(f"{POST}Content-Length: 1048577\r\n\r\n" + "x" * 500_000, 413, id="large body"),
    pytest.param(f"{POST}Transfer-Encoding: chunked\r\n\r\n100001\r\nxx", 413, id="large chunk"),
    pytest.param(f"{POST}X-Large: " + "x" * 40_000 + "\r\n\r\n", 431, id="large head"),
    # A chunk's line by its grammar: a reader that ends it at a bare LF, or at the quote's end, frames another body.
    *(pytest.param(f"{POST}{CHUNKED}3;a=\"b{byte}c\"\r\nabc\r\n0\r\n\r\n{SMUGGLED}", 400, id=f"quoted {name}")
      for name, byte in [("LF", "\n"), ("NUL", "\0"), ("SOH", "\x01"), ("VT", "\x0b"), ("DEL", "\x7f")]),
    pytest.param(f"{POST}{CHUNKED}3;a=\"bc\r\nabc\r\n0\r\n\r\n", 400, id="quote left open"),
    pytest.param(f"{POST}{CHUNKED}3;a=\"bc\r\nab", 400, id="quote left open, body to come"),
    pytest.param(f"{POST}{CHUNKED}3;a=b\nc\r\nabc\r\n0\r\n\r\n{SMUGGLED}", 400, id="bare LF"),
    pytest.param(f"{POST}{CHUNKED}2\r\nab\r\n0;a=\"b\nc\"\r\n\r\n{SMUGGLED}", 400, id="last chunk's quoted LF"),
    pytest.param(f"{POST}{CHUNKED}2\r\nab\r\n3;a=\"b\r\nabc\r\n0\r\n\r\n", 400, id="second chunk's open quote"),
    pytest.param(f"{POST}Connection: close\r\n{CHUNKED}3 ; a = \"b\t\\\"\xff\" ; c ; d=e\r\nabc\r\n0\r\n\r\n", 200,
                 id="extensions that the grammar allows"),
    # A line that continues the one before it.
    pytest.param(f"{POST}X-Probe:\r\n value\r\nContent-Length: 0\r\n\r\n", 400, id="folded header"),
    pytest.param(f"{POST}Transfer-Encoding:\r\n\tchunked\r\n\r\n0\r\n\r\n{SMUGGLED}", 400, id="folded coding"),
    # A target in absolute form routes by its path, behind an authority that is a host and an optional port alone: a
    # reader that ends the host at "#", "@" or "\\" checks another path.
    *(pytest.param(f"GET http://{authority}{ECHO} HTTP/1.0\r\n\r\n", status, id=f"authority {authority}")
      for authority, status in [("h", 200), ("h:8080", 200), ("10.0.0.1:1", 200), ("[::1]:80", 200), ("h#", 400),
                                ("u:p@h", 400), ("u@h", 400), ("h\\", 400), ("h:x", 400), ("h%41", 400), ("", 400),
                                ("[::1", 400)]),
    pytest.param(f"GET ht/tp://h{ECHO} HTTP/1.0\r\n\r\n", 400, id="scheme that is none"),
])
def test_framing_gets_exactly_one_answer(gateway, wire, status):
    answer = raw(gateway, wire)
    assert answer.startswith(f"HTTP/1.1 {status} ") and answer.count("HTTP/1.1") == 1


@pytest.mark.parametrize("head", ["", "X-Probe: from-head\r\n"])
def test_a_trailer_is_not_taken_for_a_header(gateway, head):
    answer = raw(gateway, f"POST {ECHO} HTTP/1.1\r\n{head}Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                          "2\r\nab\r\n0\r\nX-Probe: from-trailer\r\nConnection: keep-alive\r\n\r\n")
    assert answer.startswith("HTTP/1.1 200 ") and "Connection: close" in answer
    assert f'"header":"{head[9:-2]}","length":2' in answer


@pytest.mark.parametrize("path, status", [
    ("a/../../../../x", 400), ("a/./b", 400), ("a/..", 400), ("a/.", 400), ("a/%2e%2e/b", 400), ("a/%2E./b", 400),
    ("a/.%2e", 400), ("a/..%2fb", 400), ("a/..%2Fb", 400), ("a/%2e%2fb", 400), ("a/b?x=../..", 200),
    ("a/..#/b", 400), ("a/.#x", 400), ("a/b#/../x", 400), ("a/b#x", 200),
    ("A..B/x", 200), ("a/.../b", 200), ("a/.b/b.", 200), ("a/%252e%252e/b", 200),
])
def test_a_path_with_a_dot_segment_is_refused_before_routing(gateway, path, status):
    for target in (f"{TOOLS}/echo/{path}", f"http://host{TOOLS}/echo/{path}"):
        assert raw(gateway, f"GET {target} HTTP/1.0\r\n\r\n").startswith(f"HTTP/1.1 {status} ")


@pytest.mark.parametrize("path", ["a/../../b", "..%2fb", "%2e%2e/b", "..#/b", ".#/b", "..%23/b", "a/..#"])
def test_a_route_that_the_proxy_in_front_denies_is_not_reached_through_it(gateway, start, path):
    proxy = start(Nginx(f"location {TOOLS}/echo/ {{ return 403; }} location / {{ proxy_pass {gateway.url}; }}"))
    answer = raw(SimpleNamespace(port=proxy.port), f"GET {TOOLS}/echo/{path} HTTP/1.0\r\n\r\n")
    assert answer.split(" ")[1] in ("400", "403"), answer


@pytest.mark.skipif(SANITIZED, reason="a sanitizer holds back what is freed")
def test_a_route_that_reads_no_form_does_not_decode_one(own_gateway, database):
    gateway = own_gateway(database, {"service.worker_threads": 1})
    fields = b"kxy&" * (1 << 18)  # 1 MiB, of a field every four bytes, each of the mark of "key".

    def status(content_type):
        assert gateway.post("/status", data=fields, headers={"Content-Type": content_type}).status_code == 200

    def least_rise(content_type):
        # Whether the allocator hands the body pages that are already resident varies from run to run; a decoded form
        # would take its room in every one.
        return min(gateway.peak_rise_mib(lambda: status("text/plain"), lambda: status(content_type)) for _ in range(3))

    as_text, as_form = least_rise("text/plain"), least_rise("application/x-www-form-urlencoded")
    assert as_form < as_text + 0.5, (as_form, as_text)


def test_pipelined_requests_are_answered_in_order(gateway):
    answer = raw(gateway, "GET /ping HTTP/1.1\r\n\r\nHEAD /status HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\nConnection: close\r\n\r\n")
    assert [part[:3] for part in answer.split("HTTP/1.1 ")[1:]] == ["412", "200", "404"]
    assert "<html>" not in answer


def test_a_client_that_expects_continue_gets_it(gateway):
    with connect(gateway) as client:
        client.sendall(f"POST {ECHO} HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n".encode())
        assert client.recv(100) == b"HTTP/1.1 100 Continue\r\n\r\n"
        client.sendall(b"ab")
        assert b'"length":2' in client.recv(1000)


@pytest.mark.parametrize("kind, status, logged", [
    ("standard", 500, "standard failure"), ("own", 500, "own failure"),
    ("integer", 500, "исключение неизвестного типа"), ("answered", 201, "standard failure"),
])
def test_an_escaping_exception_is_logged_and_answered(gateway, log, kind, status, logged):
    assert gateway.get(f"{TOOLS}/throw/{kind}").status_code == status
    log.wait_for(logged)
    assert gateway.get("/ping/l3").status_code == 200


@pytest.mark.concurrent
def test_work_after_the_answer_does_not_hold_the_connection(gateway, database):
    client = HTTPConnection("127.0.0.1", gateway.port, timeout=30)
    with database.connect() as holder:
        holder.execute("SELECT pg_advisory_lock(1)")
        client.request("POST", f"{TOOLS}/afterwards", '{"sql": "SELECT pg_advisory_xact_lock(1)"}')
        first = client.getresponse()
        assert (first.status, first.read()) == (202, b"")
        wait_for(lambda: database.value("SELECT count(*) FROM pg_locks WHERE NOT granted"))
        client.request("GET", "/ping/l3")
        assert client.getresponse().status == 200


@pytest.mark.concurrent
def test_slow_clients_hold_no_worker(own_gateway, database):
    gateway = own_gateway(database, {"service.worker_threads": 1})
    with connect(gateway) as slow_writer, connect(gateway) as slow_reader:
        slow_writer.sendall(f"POST {ECHO} HTTP/1.1\r\nContent-Length: 10\r\n\r\nhalf".encode())
        slow_reader.sendall(f"GET {TOOLS}/large HTTP/1.0\r\n\r\n".encode())
        assert slow_reader.recv(12) == b"HTTP/1.1 200"
        assert gateway.get("/ping/l3").status_code == 200
        assert slow_reader.makefile("rb").read().endswith(b"\r\n\r\n" + b"x" * (16 << 20))


@pytest.mark.concurrent
def test_a_silent_client_is_closed(own_gateway, database):
    gateway = own_gateway(database, {"http.timeout": 1})
    with connect(gateway) as mute, connect(gateway) as stalled:
        stalled.sendall(b"GET /ping/l3 HT")
        assert mute.recv(1) == stalled.recv(1) == b""


@pytest.mark.concurrent
def test_a_line_that_trickles_in_is_cut_at_the_timeout(own_gateway, database):
    gateway = own_gateway(database, {"http.timeout": 1})
    chunked = f"POST {ECHO} HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
    for start in ("GET /ping/l3 HTTP/1.1\r\nX-Slow: ", f"{chunked}1;slow=", f"{chunked}1\r\nx\r\n0\r\nX-Slow: "):
        with connect(gateway) as client:
            client.sendall(start.encode())
            client.settimeout(0.25)
            for _ in range(24):  # A byte well within the timeout each time, for six times as long.
                try:
                    client.sendall(b"x")
                    if client.recv(1) == b"":
                        break
                except socket.timeout:
                    continue
                except ConnectionError:
                    break
            else:
                pytest.fail(f"still open: {start!r}")


def test_no_request_can_forge_a_log_line(gateway, log):
    gateway.post(f"{TOOLS}/call/runQuery", json={"sql": "SELECT 1 -- \r\nforged"})
    assert "SELECT 1 -- \\x0d\\nforged (DataControlInterface.cpp:" in log.text
