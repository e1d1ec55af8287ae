"""What the demo's scenes share."""

import json
import shlex

from ..gateway import Gateway, register_plugins
from ..network import Company
from ..postgres import Postgres


class Stage:
    """A database, a gateway and a company. All that is started through `start` is stopped at the end."""

    def __init__(self, stack):
        self.start = stack.enter_context
        self.postgres = self.start(Postgres())
        self.database = self.postgres.create_database("gateway", "gateway")
        register_plugins(self.database)
        self.gateway = self.start(Gateway(self.database))
        self.company = Company(self.database)

    @staticmethod
    def say(text):
        print(text, flush=True)

    def suggest(self, what, url, *options, body=None):
        """Prints a `curl` line to try."""
        if body is not None:
            options += ("-H", "Content-Type: application/json", "-d", json.dumps(body, ensure_ascii=False))
        self.say(f"  # {what}\n  {shlex.join(['curl', url, *options])}")
