"""What every part of the local stack needs: places, ports, keys, child processes, output and waiting."""

import ctypes
import os
import random
import re
import secrets
import signal
import socket
import sys
import threading
import time
from pathlib import Path

PROJECT = Path(__file__).resolve().parent.parent
BUILD = PROJECT / os.environ.get("TVGATE_BUILD", "build")

# Every generated key and password begins with this, so that one search shows whether any has reached a log.
SECRET_MARK = "s3cr3t"

_reserved_ports = []
_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1
_output = threading.Lock()
_started_by = os.getppid()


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


def bound_to_us(death_signal=signal.SIGKILL):
    """A `preexec_fn` for a child process. The child starts with no signal blocked, and gets `death_signal` as soon as
    the thread that started it ends, so also when this process is killed outright. Only the children of the main
    thread are bound so: that of another thread would be ended with its thread."""
    parent = os.getpid()
    bound = threading.current_thread() is threading.main_thread()

    def prepare():
        signal.pthread_sigmask(signal.SIG_SETMASK, ())
        if bound:
            if _libc.prctl(_PR_SET_PDEATHSIG, death_signal, 0, 0, 0) != 0:
                raise OSError(ctypes.get_errno(), "prctl(PR_SET_PDEATHSIG)")
            if os.getppid() != parent:  # The parent ended before the signal was set.
                os._exit(1)
    return prepare


def ending_with_parent(death_signal):
    """Has this process get `death_signal` once the process that started it has ended, also when that one is killed
    outright; at once if it has ended already."""
    if _libc.prctl(_PR_SET_PDEATHSIG, death_signal, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_PDEATHSIG)")
    if os.getppid() != _started_by:
        os.kill(os.getpid(), death_signal)


def write_lines(text, stream=None):
    """Writes `text` and its line end with one write, under the one lock of all that this process writes, so that the
    lines of threads that write at once never run into each other. A stream that nobody reads any more (a closed
    terminal) takes what follows without a word."""
    stream = sys.stdout if stream is None else stream
    with _output:
        try:
            stream.write(f"{text}\n")
            stream.flush()
        except OSError:
            nowhere = os.open(os.devnull, os.O_WRONLY)
            os.dup2(nowhere, stream.fileno())
            os.close(nowhere)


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
