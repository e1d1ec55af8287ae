"""What the system tests share besides fixtures."""

import threading
from concurrent.futures import ThreadPoolExecutor
from types import SimpleNamespace

from sim.basics import SECRET_MARK, holds_part_of_a_secret, wait_for
from sim.gateway import SERVER

# All that can be logged is logged, so that the check for secrets sees it.
VERBOSE = {"logging.level": "debug", "tvon.debug_sql_query": True, "tvon.debug_sql_data": True}

# A sanitizer holds back what is freed, so that a gateway's memory says nothing of what it keeps.
SANITIZED = any(mark in SERVER.read_bytes() for mark in (b"__asan_init", b"__tsan_init"))

NO_STATION_PAUSES = {f"{call}_send_pause": 0 for call in ("order", "prices", "config")}
NO_PARTNER_PAUSES = {f"{notice}_send_pause": 0 for notice in ("accept", "complete", "cancel")}


class Log:
    """A gateway's log from some moment on."""

    def __init__(self, gateway, since=None):
        self._gateway = gateway
        self._since = gateway.log_file.stat().st_size if since is None else since
        self._forbidden = [SECRET_MARK, "Sanitizer", "runtime error:"]

    @property
    def text(self):
        return self._gateway.log(self._since)

    def wait_for(self, text, count=1):
        wait_for(lambda: self.text.count(text) >= count, f"{text!r} in the log")

    def forbid(self, secret):
        """For a secret that `new_secret` did not make, such as a token from the database."""
        self._forbidden.append(secret)
        return secret

    def check(self):
        text = self.text
        print(text[-8000:])  # pytest shows it for a failed test.
        leaks = [line[:2000] for line in text.splitlines()
                 if any(secret in line for secret in self._forbidden) or holds_part_of_a_secret(line)]
        assert not leaks


class Probe:
    """Calls an operation of the data layer or the forwarder by name, through tests/plugins/probe.cpp."""

    def __init__(self, gateway):
        self._gateway = gateway

    def __getattr__(self, operation):
        def call(**arguments):
            answer = self._gateway.post(f"/api/_probe/tools/call/{operation}", json=arguments)
            assert answer.status_code == 200
            return SimpleNamespace(**answer.json())
        return call


def in_parallel(count, action):
    """Runs `action()` on `count` threads that start together, and returns the results."""
    barrier = threading.Barrier(count)

    def run(_):
        barrier.wait()
        return action()

    with ThreadPoolExecutor(count) as pool:
        return list(pool.map(run, range(count)))


def includes(whole, **members):
    """Asserts that a JSON object has these members, whatever else it has."""
    assert {name: whole.get(name) for name in members} == members


def make_fail(database, function, state="57014"):
    """Has a stored function, given with its arguments and result as "f(a text) RETURNS json", fail as a statement's
    timeout does: a fault of the server's, not of the request."""
    database.run(f"CREATE OR REPLACE FUNCTION {function} LANGUAGE plpgsql AS $$"
                 f" BEGIN RAISE EXCEPTION 'failed on purpose' USING ERRCODE = '{state}'; END $$")
