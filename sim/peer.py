"""The base of the simulators: an HTTP server that records what it gets, and can be told to misbehave."""

import json
import signal
import sys
import threading
import time
import traceback
from contextlib import AbstractContextManager
from dataclasses import dataclass, field
from email.message import Message
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

from .basics import wait_for, write_lines


@dataclass
class Call:
    """A request, as it was received."""
    method: str
    target: str
    headers: Message
    body: bytes

    @property
    def path(self):
        return urlsplit(self.target).path

    @property
    def query(self):
        return dict(parse_qsl(urlsplit(self.target).query, keep_blank_values=True))

    @property
    def json(self):
        return json.loads(self.body)


@dataclass
class Reply:
    """`body` is sent as it is when it is bytes, else as JSON."""
    status: int = 200
    body: object = b""
    headers: dict = field(default_factory=dict)


class Peer(AbstractContextManager):
    """Subclasses answer in `serve`. A fault applies to the next `times` calls of a path, or to all of them."""

    def __init__(self, tls=None, port=0):
        self.calls = []
        self.on_call = lambda call: None
        self._faults = {}
        self._lock = threading.RLock()
        self._gates = []
        self._server = _Server(("127.0.0.1", port), _Handler)
        self._server.peer = self
        if tls:
            self._server.socket = tls.wrap_socket(self._server.socket, server_side=True)
        self.port = self._server.server_port
        self.url = f"{'https' if tls else 'http'}://127.0.0.1:{self.port}"

    def __enter__(self):
        threading.Thread(target=self._server.serve_forever, args=(0.02,), daemon=True).start()
        return self

    def __exit__(self, *_):
        for gate in self._gates:
            gate.set()
        self._server.shutdown()
        self._server.server_close()

    def serve(self, call):
        return Reply()

    def serve_until_stopped(self, said):
        """Serves from the command line, saying `said` once it listens, until Ctrl-C or SIGTERM."""
        signal.signal(signal.SIGTERM, signal.default_int_handler)
        with self:
            write_lines(said)
            try:
                signal.pause()
            except KeyboardInterrupt:
                pass
        write_lines("Stopped.")

    @property
    def paths(self):
        return [call.path for call in self.calls]

    def received(self, path):
        return [call for call in self.calls if call.path == path]

    def wait_for(self, path, count=1):
        """The `count`-th call of a path, once it has come."""
        wait_for(lambda: len(self.received(path)) >= count, f"call {count} of {path}")
        return self.received(path)[count - 1]

    def reply(self, path, status, body=b"", *, headers=None, times=None):
        """Gives this answer and does nothing else."""
        self.intercept(path, lambda call: Reply(status, body, headers or {}), times)

    def drop(self, path, *, acting=False, times=None):
        """Closes the connection without an answer; when `acting`, after doing what was asked."""
        def lose(call):
            if acting:
                self.serve(call)
        self.intercept(path, lose, times)

    def delay(self, path, seconds, *, times=None):
        self.intercept(path, lambda call: time.sleep(seconds) or self.serve(call), times)

    def hold(self, path, *, times=None):
        """Keeps calls waiting until the event that this returns is set."""
        gate = threading.Event()
        self._gates.append(gate)
        self.intercept(path, lambda call: gate.wait(120) and self.serve(call), times)
        return gate

    def intercept(self, path, behaviour, times=None):
        """`behaviour(call)` stands in for `serve`; None drops the connection. Faults of a path queue up."""
        with self._lock:
            self._faults.setdefault(path, []).append([behaviour, times or float("inf")])

    def behave(self):
        """Forgets every fault."""
        with self._lock:
            self._faults.clear()

    def _answer(self, call):
        with self._lock:
            self.calls.append(call)
            behaviour = self.serve
            if faults := self._faults.get(call.path):
                behaviour = faults[0][0]
                faults[0][1] -= 1
                if faults[0][1] == 0:
                    faults.pop(0)
        self.on_call(call)
        return behaviour(call)


class _Server(ThreadingHTTPServer):
    request_queue_size = 256
    block_on_close = False

    def handle_error(self, request, client_address):
        write_lines(f"A call from {client_address[0]}:{client_address[1]} failed:\n{traceback.format_exc().rstrip()}",
                    sys.stderr)


class _Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if reply := self.server.peer._answer(Call(self.command, self.path, self.headers, body)):
            try:
                self._send(reply)
            except OSError:
                pass  # The caller did not wait.

    do_POST = do_GET

    def _send(self, reply):
        body = reply.body if isinstance(reply.body, bytes) else json.dumps(reply.body, ensure_ascii=False).encode()
        self.send_response(reply.status)
        for name, value in {"Content-Type": "application/json", "Content-Length": len(body), **reply.headers}.items():
            self.send_header(name, str(value))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass
