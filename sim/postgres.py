"""A private PostgreSQL server in a temporary folder. It shares nothing with the system's."""

import os
import shutil
import signal
import subprocess
import tempfile
from contextlib import AbstractContextManager
from pathlib import Path

import psycopg
from psycopg.rows import dict_row
from psycopg.types.json import Jsonb

from .basics import PROJECT, bound_to_us, new_secret, reserve_port, wait_for

BIN = Path("/usr/lib/postgresql/15/bin")
USER = "tvgate"
# PostgreSQL refuses to run as root.
AS_OWNER = {"user": "postgres", "group": "postgres", "extra_groups": []} if os.geteuid() == 0 else {}


class Postgres(AbstractContextManager):
    """`user` is the superuser. With `socket`, the server also listens on a Unix socket in `folder`, where any role
    gets in without a password, as the system user of its name does with Debian's peer authentication."""

    def __init__(self, user=USER, socket=False, **settings):
        self.port = reserve_port()
        self.user = user
        self.password = new_secret()
        self.folder = Path(tempfile.mkdtemp(prefix="tvgate-postgres-"))
        self._local_auth = "trust" if socket else "scram-sha-256"
        self._settings = {"listen_addresses": "127.0.0.1", "port": self.port,
                          "unix_socket_directories": str(self.folder) if socket else "",
                          "max_connections": 300, "fsync": "off", "shared_buffers": "64MB", "jit": "off", **settings}
        self._process = None

    def __enter__(self):
        try:
            self._create()
            self.start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        self.stop()
        shutil.rmtree(self.folder)

    def _create(self):
        (self.folder / "password").write_text(self.password)
        if AS_OWNER:
            for path in (self.folder, self.folder / "password"):
                shutil.chown(path, "postgres", "postgres")
        # Like the server, in a session of its own: a Ctrl-C on the terminal is its starter's to handle.
        subprocess.run([BIN / "initdb", "--pgdata=data", f"--username={self.user}", "--pwfile=password", "--no-sync",
                        "--auth-host=scram-sha-256", f"--auth-local={self._local_auth}", "--encoding=UTF8",
                        "--locale=C.UTF-8"],
                       cwd=self.folder, check=True, stdout=subprocess.DEVNULL, start_new_session=True,
                       preexec_fn=bound_to_us(), **AS_OWNER)

    def start(self):
        settings = [f"--{name}={value}" for name, value in self._settings.items()]
        with open(self.folder / "log", "a") as log:
            # A fast shutdown when its starter ends: it ends the sessions, and leaves no shared memory behind.
            self._process = subprocess.Popen([BIN / "postgres", "-D", "data", *settings], cwd=self.folder,
                                             stdout=log, stderr=log, start_new_session=True,
                                             preexec_fn=bound_to_us(signal.SIGINT), **AS_OWNER)
        wait_for(self._is_up, "PostgreSQL to start")

    def stop(self):
        if self._process:
            self._process.send_signal(signal.SIGINT)  # A fast shutdown: it ends the sessions.
            self._process.wait()
            self._process = None

    def restart(self):
        self.stop()
        self.start()

    def _is_up(self):
        if self._process.poll() is not None:
            raise RuntimeError((self.folder / "log").read_text())
        try:
            self.connect("postgres").close()
            return True
        except psycopg.OperationalError:
            return False

    def connect(self, name):
        return psycopg.connect(host="127.0.0.1", port=self.port, user=self.user, password=self.password, dbname=name,
                               autocommit=True)

    def create_database(self, name, schema, demo=True):
        """A database with db/<schema>/*.sql, and with db/demo/<schema>*.sql on top when `demo`."""
        with self.connect("postgres") as connection:
            connection.execute(f'CREATE DATABASE "{name}"')
        database = Database(self, name)
        files = sorted((PROJECT / "db" / schema).glob("*.sql"))
        files += sorted((PROJECT / "db/demo").glob(f"{schema}*.sql")) if demo else []
        for file in files:
            database.run(file.read_text())
        return database


class Database:
    """SQL with %s for its values. A dict is passed as jsonb."""

    def __init__(self, server, name):
        self.server, self.name = server, name
        self._connection = None

    @property
    def profile(self):
        """How the gateway is told to reach this database."""
        return {"dbhost": "127.0.0.1", "dbport": self.server.port, "dbname": self.name,
                "dbuser": self.server.user, "dbpass": self.server.password}

    def connect(self):
        return self.server.connect(self.name)

    def run(self, sql, *values):
        values = [Jsonb(value) if isinstance(value, dict) else value for value in values] or None
        if self._connection:
            try:
                return self._connection.cursor(row_factory=dict_row).execute(sql, values)
            except psycopg.OperationalError:
                if not self._connection.closed:
                    raise
        self._connection = self.connect()  # The first call, or the first since the server restarted.
        return self._connection.cursor(row_factory=dict_row).execute(sql, values)

    def rows(self, sql, *values):
        return self.run(sql, *values).fetchall()

    def row(self, sql, *values):
        return self.run(sql, *values).fetchone()

    def value(self, sql, *values):
        row = self.row(sql, *values)
        return next(iter(row.values())) if row else None
