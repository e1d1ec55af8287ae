"""A first partner of every plug-in, made by the same script as the operating guide's. The examples in docs/ use it."""

import shutil

from ..basics import PROJECT
from ..first_partner import SCRIPT, FirstPartner, load_catalogue, run
from ..network import new_station_number


def present(stage):
    shutil.copytree(PROJECT / "etc/profiles/nvrx", stage.gateway.profiles / "nvrx")  # As the install copies them.
    first = FirstPartner(stage.start, stage.gateway.url, stage.postgres, stage.central, "TVER", new_station_number())
    script = first.script(SCRIPT.read_text(), node_key=stage.gateway.node_key,
                          central_profile=stage.gateway.write_profile(stage.central))
    variables = run(stage.database, script)
    load_catalogue(stage.gateway, variables)
    stage.export(**variables)
    stage.say(f"\nA first partner of every plug-in, as docs/operating.md makes it, at station {first.number}:"
              " docs/plugins/ show what to try.")
