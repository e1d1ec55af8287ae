import signal
from contextlib import ExitStack

from .stage import Stage

SCENES = [
]


def main():
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        with ExitStack() as stack:
            stage = Stage(stack)
            for scene in SCENES:
                scene.present(stage)
            stage.say(f"\nStatus page: {stage.gateway.url}/status\nLog: {stage.gateway.log_file}\nCtrl-C stops everything.")
            raise SystemExit(f"The gateway ended with {stage.gateway.process.wait()}:\n{stage.gateway.log()[-2000:]}")
    except KeyboardInterrupt:
        print("Stopped.")


main()
