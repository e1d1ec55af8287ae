"""What every part of the local stack needs: places, ports, keys and waiting."""

import os
import random
import re
import secrets
import socket
import time
from pathlib import Path

PROJECT = Path(__file__).resolve().parent.parent
BUILD = PROJECT / os.environ.get("TVGATE_BUILD", "build")

# Every generated key and password begins with this, so that one search shows whether any has reached a log.
SECRET_MARK = "s3cr3t"

_reserved_ports = []


# Whoever quotes a secret may cut it short: no run of this many of its characters may reach a log either.
SECRET_RUN = 12
_made_runs = set()


def new_secret(length=30):
    secret = SECRET_MARK + secrets.token_hex(length)[:length - len(SECRET_MARK)]
    _made_runs.update(secret[at:at + SECRET_RUN] for at in range(len(secret) - SECRET_RUN + 1))
    return secret


def holds_part_of_a_secret(text):
    """Whether `text` holds a run of `SECRET_RUN` characters of a secret that `new_secret` made in this process."""
    return any(run[at:at + SECRET_RUN] in _made_runs
               for run in re.findall(f"[0-9a-z]{{{SECRET_RUN},}}", text) for at in range(len(run) - SECRET_RUN + 1))


def reserve_port():
    """A loopback port that stays ours, also while the server that listens on it is down."""
    while True:
        port = random.SystemRandom().randrange(10000, 32000)  # Below the ports of outgoing connections.
        claim = socket.socket(socket.AF_UNIX)
        try:
            claim.bind(f"\0tvgate-port-{port}")
            with socket.socket() as trial:
                trial.bind(("127.0.0.1", port))
        except OSError:
            claim.close()
            continue
        _reserved_ports.append(claim)
        return port


def is_listening(port):
    with socket.socket() as trial:
        return trial.connect_ex(("127.0.0.1", port)) == 0


def wait_for(condition, what="the condition", seconds=30):
    """Polls until `condition()` is true, and returns what it gave."""
    deadline = time.monotonic() + seconds
    while not (result := condition()):
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {seconds} s for {what}")
        time.sleep(0.01)
    return result
