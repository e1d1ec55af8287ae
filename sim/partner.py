"""A partner's back-end, which takes the notices of an installed gateway.

Run as `python3 -m sim.partner`, it stands in for every partner of the operating guide's first company: it shows each
notice as it comes and answers 200. See `--help`."""

import argparse

from .basics import write_lines
from .peer import Peer


def told(call):
    """One line of a notice: the call, and its body as it came."""
    body = call.body.decode(errors="replace").replace("\n", " ")
    return f"<- {call.method} {call.path}" + (f" {body}" if body else "")


def main(arguments=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m sim.partner",
        description="A stand-in for the partners' back-ends of an installed gateway. It shows each notice that the "
                    "gateway sends and answers it with 200. It listens on 127.0.0.1; give the partners that address "
                    "as their partner_url or upstream_baseurl. Ctrl-C stops it.")
    parser.add_argument("--port", type=int, default=8102, help="the port to listen on (default: %(default)s)")
    options = parser.parse_args(arguments)

    partner = Peer(port=options.port)
    partner.on_call = lambda call: write_lines(told(call)) or partner.calls.clear()  # It may run for long.
    partner.serve_until_stopped(f"The partner listens at {partner.url}")


if __name__ == "__main__":
    main()
