"""The real server, as a child process with a configuration of its own."""

import json
import re
import shutil
import signal
import subprocess
import tempfile
from contextlib import AbstractContextManager
from pathlib import Path

import requests

from .basics import BUILD, PROJECT, bound_to_us, is_listening, new_secret, reserve_port, wait_for

SERVER = BUILD / "bin/tvgate-server"

# The API name and the library of every shipped plug-in, as the build's list gives them. Each is mounted at "/api/_" and
# its name in lower case.
SHIPPED = PROJECT / "src/tvgate-server/plugins/shipped.txt"


def shipped_plugins(listing=SHIPPED):
    rows = (line.split() for line in listing.read_text().splitlines() if line and not line.startswith("#"))
    return {api: library for _, library, api in rows}


PLUGINS = shipped_plugins()


def register_plugins(database, plugins=None):
    for api, library in (plugins or PLUGINS).items():
        database.run("INSERT INTO _plugins (api, plugin) VALUES (%s, %s)", api, library)


def http(method, url, **arguments):
    """One request on a connection of its own, whatever proxy the environment names."""
    with requests.Session() as session:
        session.trust_env = False
        return session.request(method, url, **{"timeout": 60, **arguments})


class Gateway(AbstractContextManager):
    """`settings` go on top of the configuration, by dotted path: {"service.worker_threads": 2}."""

    def __init__(self, database, settings=None, *, node_key=None, server=SERVER):
        self.database = database
        self.node_key = new_secret() if node_key is None else node_key
        self.port = reserve_port()
        self.url = f"http://127.0.0.1:{self.port}"
        self.folder = Path(tempfile.mkdtemp(prefix="tvgate-gateway-"))
        self.profiles = self.folder / "profiles"
        self.log_file = self.folder / "log"
        self.process = None
        self._server = server
        self.profiles.mkdir()
        self._write_configuration(settings or {})

    def _write_configuration(self, settings):
        configuration = {
            "service": {"port": self.port},
            "tvon": {"key": self.node_key, "modpath": str(self._server.parent.parent / "lib/plugins"),
                     "profiles_path": str(self.profiles), "backend": {**self.database.profile, "db_conn_poolsize": 1}},
        }
        for path, value in settings.items():
            *parents, name = path.split(".")
            section = configuration
            for parent in parents:
                section = section.setdefault(parent, {})
            section[name] = value
        (self.folder / "tvgate.json").write_text(json.dumps(configuration, indent=2))

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        if self.process:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder)

    def start(self):
        with open(self.log_file, "a") as log:
            self.process = subprocess.Popen([self._server, "-c", self.folder / "tvgate.json"], env={},
                                            stdout=log, stderr=log, start_new_session=True, preexec_fn=bound_to_us())
        self.wait_until_listening()

    def wait_until_listening(self):
        wait_for(lambda: self.process.poll() is not None or is_listening(self.port), "the gateway to listen")
        if self.process.poll() is not None:
            raise RuntimeError(f"the gateway ended with {self.process.returncode}:\n{self.log()}")

    def stop(self):
        """An orderly stop. Returns the exit code."""
        self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=180)

    def peak_rise_mib(self, warm_up, act):
        """How far the resident memory rose above where it stood while `act` ran. The gateway starts anew first, so
        that memory freed earlier cannot hide what `act` takes, and `warm_up` takes what a first use takes."""
        self.stop()
        self.start()
        warm_up()
        status = Path(f"/proc/{self.process.pid}/status")
        status.with_name("clear_refs").write_text("5")  # The peak starts again from here.
        before = _status_mib(status, "VmRSS")
        act()
        return _status_mib(status, "VmHWM") - before

    def log(self, since=0):
        """The log from the byte `since` on."""
        with open(self.log_file, "rb") as log:
            log.seek(since)
            return log.read().decode(errors="replace")

    def write_profile(self, database, **members):
        """A new connection profile for a database, with `members` on top. Returns the name for "ztr_profile"."""
        name = f"central{len(list(self.profiles.iterdir())) + 1}.json"
        (self.profiles / name).write_text(json.dumps({**database.profile, **members}))
        return name

    def mount(self, api):
        return f"{self.url}/api/_{api.lower()}"

    def request(self, method, path, **arguments):
        return http(method, self.url + path, **arguments)

    def get(self, path, **arguments):
        return self.request("GET", path, **arguments)

    def post(self, path, **arguments):
        return self.request("POST", path, **arguments)


def _status_mib(status, name):
    return int(re.search(rf"{name}:\s*(\d+)", status.read_text())[1]) / 1024
