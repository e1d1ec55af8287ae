"""A private nginx: the balancer of the drills, and the yardstick and canned peer of the benchmark."""

import shutil
import signal
import subprocess
import tempfile
from contextlib import AbstractContextManager
from pathlib import Path

from .basics import bound_to_us, is_listening, reserve_port, wait_for

CONFIGURATION = """
daemon off;
worker_processes {workers};
pid pid;
error_log log;
events {{ worker_connections 1000; }}
http {{
    access_log off;
    keepalive_requests 100000000;
    {temporary_folders}
    {upstreams}
    server {{ listen 127.0.0.1:{port} backlog=4096; {server} }}
}}
"""


class Nginx(AbstractContextManager):
    """`server` is the inside of its one server block."""

    def __init__(self, server, upstreams="", workers=2):
        self.port = reserve_port()
        self.url = f"http://127.0.0.1:{self.port}"
        self._folder = Path(tempfile.mkdtemp(prefix="tvgate-nginx-"))
        self._folder.chmod(0o755)
        folders = " ".join(f"{kind}_temp_path {kind};" for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        (self._folder / "nginx.conf").write_text(CONFIGURATION.format(
            workers=workers, temporary_folders=folders, upstreams=upstreams, port=self.port, server=server))

    def __enter__(self):
        self._process = subprocess.Popen(["/usr/sbin/nginx", "-p", self._folder, "-e", "log", "-c", "nginx.conf"],
                                         preexec_fn=bound_to_us(signal.SIGTERM))
        wait_for(lambda: is_listening(self.port), "nginx to listen")
        return self

    def __exit__(self, *_):
        self._process.terminate()
        self._process.wait()
        shutil.rmtree(self._folder)
