import signal
import sys
import threading
import traceback
from contextlib import ExitStack

from ..basics import ending_with_parent, write_lines
from . import console, first_partner, kerova, norvata, nvgoods, nvrx, petrix, sync
from .stage import Stage

SCENES = [norvata, kerova, petrix, nvgoods, nvrx, sync, first_partner, console]

# Ctrl-C, `kill`, and the closing of the terminal.
STOPS = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}
# A child has ended, or the scenes have: the main thread looks whether the demo can go on.
CHANGES = {signal.SIGCHLD, signal.SIGUSR1}


def main():
    # Every thread inherits this mask. So no signal breaks into a thread, in a library's lock or anywhere else: each
    # waits until the main thread takes it, where it waits for them. One that comes while the stage is being set up
    # takes effect once it is up.
    signal.pthread_sigmask(signal.SIG_BLOCK, STOPS | CHANGES)
    # `make run` stays the parent: when it is killed outright, the demo stops as on `kill`.
    ending_with_parent(signal.SIGTERM)
    threading.excepthook = report
    with ExitStack() as stack:
        stage = Stage(stack)  # Its servers are children of the main thread, which lives as long as the demo.
        ended = []
        threading.Thread(target=play, args=(stage, ended), name="scenes", daemon=True).start()
        failure = wait(stage, ended)
        stage.stop()
    if failure:
        write_lines(failure, sys.stderr)
        return 1
    write_lines("Stopped.")
    return 0


def play(stage, ended):
    """Presents the scenes, then tells the main thread how they ended: None, or what went wrong."""
    try:
        for scene in SCENES:
            scene.present(stage)
        stage.say(f"\nStatus page: {stage.gateway.url}/status\n"
                  f"Log: {stage.gateway.log_file}\n"
                  f"For the examples in docs/: . {stage.write_variables()}\n"
                  "Ctrl-C stops everything.")
        ended.append(None)
    except Exception as error:  # Once the demo stops, the scenes fail where they are, and nobody asks.
        ended.append("".join(traceback.format_exception(error)).rstrip())
    finally:
        signal.pthread_kill(threading.main_thread().ident, signal.SIGUSR1)


def wait(stage, ended):
    """Until a signal stops the demo (None), or the scenes or the gateway fail (what to tell)."""
    while signal.sigwait(STOPS | CHANGES) not in STOPS:
        if ended and ended[0]:
            return ended[0]
        if (code := stage.gateway.process.poll()) is not None:
            return f"The gateway ended with {code}:\n{stage.gateway.log()[-2000:]}"
    return None


def report(hook):
    """A thread's uncaught exception, written whole as every other line is."""
    if hook.exc_type is not SystemExit:
        trace = "".join(traceback.format_exception(hook.exc_type, hook.exc_value, hook.exc_traceback)).rstrip()
        write_lines(f"Exception in thread {hook.thread.name if hook.thread else ''}:\n{trace}", sys.stderr)


sys.exit(main())
