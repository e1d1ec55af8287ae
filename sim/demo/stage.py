"""What the demo's scenes share."""

import json
import shlex

from ..gateway import Gateway, register_plugins
from ..network import Company
from ..postgres import Postgres


class Stage:
    """Two databases, a gateway and a company. All that is started through `start` is stopped at the end."""

    def __init__(self, stack):
        self.start = stack.enter_context
        self.postgres = self.start(Postgres())
        self.database = self.postgres.create_database("gateway", "gateway")
        self.central = self.postgres.create_database("central", "central")
        register_plugins(self.database)
        self.gateway = self.start(Gateway(self.database))
        self.company = Company(self.database)
        self.variables = {"GATEWAY": self.gateway.url}

    def export(self, **variables):
        """Shell variables for the examples in docs/."""
        self.variables.update(variables)

    def write_variables(self):
        file = self.gateway.folder / "demo.env"
        file.write_text("".join(f"export {name}={shlex.quote(str(value))}\n" for name, value in self.variables.items()))
        return file

    @staticmethod
    def say(text):
        print(text, flush=True)

    def suggest(self, what, url, *options, body=None):
        """Prints a `curl` line to try."""
        if body is not None:
            options += ("-H", "Content-Type: application/json", "-d", json.dumps(body, ensure_ascii=False))
        self.say(f"  # {what}\n  {shlex.join(['curl', url, *options])}")
