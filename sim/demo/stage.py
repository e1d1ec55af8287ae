"""What the demo's scenes share."""

import json
import shlex
import threading

from ..basics import write_lines
from ..gateway import Gateway, register_plugins
from ..network import Company
from ..postgres import Postgres


class Stage:
    """Two databases, a gateway and a company. All that is started through `start` is stopped at the end."""

    def __init__(self, stack):
        self._stack = stack
        self._lock = threading.Lock()
        self._stopping = False
        self.postgres = self.start(Postgres())
        self.database = self.postgres.create_database("gateway", "gateway")
        self.central = self.postgres.create_database("central", "central")
        register_plugins(self.database)
        self.gateway = self.start(Gateway(self.database))
        self.company = Company(self.database)
        self.variables = {"GATEWAY": self.gateway.url}

    def start(self, context):
        """Enters `context`, which is then stopped with the rest. Refused once the stage is stopping."""
        with self._lock:
            if self._stopping:
                raise RuntimeError("the demo is stopping")
            return self._stack.enter_context(context)

    def stop(self):
        """From now on nothing more starts, so that the stack can be closed."""
        with self._lock:
            self._stopping = True

    def export(self, **variables):
        """Shell variables for the examples in docs/."""
        self.variables.update(variables)

    def write_variables(self):
        file = self.gateway.folder / "demo.env"
        file.write_text("".join(f"export {name}={shlex.quote(str(value))}\n" for name, value in self.variables.items()))
        return file

    @staticmethod
    def say(text):
        """From any thread: the scenes' own lines and the peers' traces come out whole."""
        write_lines(text)

    def suggest(self, what, url, *options, body=None):
        """Prints a `curl` line to try."""
        if body is not None:
            options += ("-H", "Content-Type: application/json", "-d", json.dumps(body, ensure_ascii=False))
        self.say(f"  # {what}\n  {shlex.join(['curl', url, *options])}")
