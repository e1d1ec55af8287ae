import signal
from contextlib import ExitStack

from . import console, kerova, norvata, nvgoods, nvrx, petrix, sync
from .stage import Stage

SCENES = [norvata, kerova, petrix, nvgoods, nvrx, sync, console]


def main():
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        with ExitStack() as stack:
            stage = Stage(stack)
            for scene in SCENES:
                scene.present(stage)
            stage.say(f"\nStatus page: {stage.gateway.url}/status\n"
                      f"Log: {stage.gateway.log_file}\n"
                      f"For the examples in docs/: . {stage.write_variables()}\n"
                      "Ctrl-C stops everything.")
            raise SystemExit(f"The gateway ended with {stage.gateway.process.wait()}:\n{stage.gateway.log()[-2000:]}")
    except KeyboardInterrupt:
        print("Stopped.")


main()
