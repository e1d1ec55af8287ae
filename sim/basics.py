"""What every part of the local stack needs: places, ports, keys and waiting."""

import os
import random
import secrets
import socket
import time
from pathlib import Path

PROJECT = Path(__file__).resolve().parent.parent
BUILD = PROJECT / os.environ.get("TVGATE_BUILD", "build")

# Every generated key and password begins with this, so that one search shows whether any has reached a log.
SECRET_MARK = "s3cr3t"

_reserved_ports = []


def new_secret():
    return SECRET_MARK + secrets.token_hex(12)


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
