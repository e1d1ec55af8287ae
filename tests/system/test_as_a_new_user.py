"""What the README and the documents promise."""

import grp
import json
import os
import re
import shutil
import signal
import subprocess
import sys

import pytest

from sim.basics import BUILD, PROJECT, is_listening
from sim.gateway import PLUGINS, http, register_plugins
from sim.network import Company
from sim.postgres import Database, Postgres
from sim.station import Station
from support import Log

# What the examples get of the environment: no proxy, in particular.
BARE = {"PATH": os.defpath}


def test_the_readme_says_which_package_brings_make():
    package = re.search(r"apt-get install (\S+)`", (PROJECT / "README.md").read_text())[1]
    owner = subprocess.run(["dpkg", "-S", os.path.realpath(shutil.which("make"))], capture_output=True, text=True)
    assert owner.stdout.split(":")[0] == package


def test_the_demo_runs_with_every_example_and_stops_everything():
    demo = subprocess.Popen([sys.executable, "-B", "-m", "sim.demo"], cwd=PROJECT, stdout=subprocess.PIPE, text=True)
    try:
        output = "".join(iter(lambda: demo.stdout.readline() or pytest.fail("the demo ended"), "Ctrl-C stops everything.\n"))
        assert "The order is stored as Completed" in output
        status_page = re.search(r"Status page: (http://127.0.0.1:(\d+)\S+)", output)
        assert "ERROR" not in http("GET", status_page[1]).text

        suggestions = [f"{line} --fail-with-body" for line in re.findall(r"^  (curl .*)", output, re.M)]
        examples = [block for page in sorted((PROJECT / "docs").rglob("*.md"))
                    for block in re.findall(r"^```sh\n(.*?)^```", page.read_text(), re.M | re.S)]
        assert len(examples) >= len(list((PROJECT / "docs/plugins").iterdir())) and suggestions
        variables = re.search(r"examples in docs/: (.*)", output)[1]
        for script in suggestions + examples:
            ran = subprocess.run(["sh", "-ec", f"{variables}\n{script}"], env=BARE, capture_output=True, text=True, errors="replace")
            assert ran.returncode == 0, (script, ran.stdout, ran.stderr)
    finally:
        demo.send_signal(signal.SIGTERM)
        assert demo.wait(timeout=60) == 0
    assert not is_listening(int(status_page[2]))


def guide_block(name):
    """The commands of a block "```sh <name>" in the operating guide, as an operator pastes them."""
    return re.search(rf"^```sh {name}\n(.*?)^```", (PROJECT / "docs/operating.md").read_text(), re.M | re.S)[1]


def rooted(text, root):
    """`text` with the absolute paths below /etc and /opt moved into `root`."""
    return re.sub(r"(?<=[\s'=])/(?=etc/|opt/)", f"{root}/", text)


# What this machine has not, or must keep as it is, for the guide's commands: sudo, users, systemd. "sudo -u someone
# psql" reaches the database as the role of that name, as Debian's peer authentication over its socket does.
AS_HERE = """
sudo() { if [ "$1" = -u ]; then role=$2; shift 2; PGUSER=$role "$@"; else "$@"; fi; }
useradd() { :; }
systemctl() { :; }
"""


def test_the_guide_installs_a_server_that_loads_every_plugin(own_gateway, start, tmp_path):
    """From a built tree to a served status page by the guide's own commands, with `tmp_path` in place of "/"."""
    postgres = start(Postgres(user="postgres", socket=True))
    (tmp_path / "etc/systemd/system").mkdir(parents=True)
    commands = "\n".join(guide_block(name) for name in ("install", "database"))
    commands = rooted(commands, tmp_path)
    commands = commands.replace("cmake --install build", f"cmake --install {BUILD}")
    commands = commands.replace("chgrp -R tvgate", f"chgrp -R {grp.getgrgid(os.getgid()).gr_name}")
    environment = {**BARE, "DESTDIR": str(tmp_path), "PGHOST": str(postgres.folder), "PGPORT": str(postgres.port)}
    ran = subprocess.run(["sh", "-ec", AS_HERE + commands], cwd=PROJECT, env=environment,
                         capture_output=True, text=True)
    assert ran.returncode == 0, (commands, ran.stdout, ran.stderr)

    home, settings = tmp_path / "opt/ostrel-tarvon", tmp_path / "etc/opt/ostrel-tarvon"
    unit = (tmp_path / "etc/systemd/system/tvgate.service").read_text()
    assert re.search(r"^ExecStart=(\S+) -c (\S+)$", unit, re.M).groups() == (
        "/opt/ostrel-tarvon/bin/tvgate-server", "/etc/opt/ostrel-tarvon/tvgate.json")
    user = re.search(r"^User=(\S+)$", unit, re.M)[1]
    assert f"useradd --system {user}\n" in guide_block("install")
    if shutil.which("systemd-analyze"):
        (tmp_path / "tvgate.service").write_text(rooted(unit, tmp_path))
        verified = subprocess.run(["systemd-analyze", "verify", tmp_path / "tvgate.service"],
                                  capture_output=True, text=True)
        assert (verified.returncode, verified.stderr) == (0, "")
    assert not [path for path in settings.rglob("*") if path.stat().st_mode & 0o007]  # They hold passwords.
    configuration = json.loads(re.sub(r"^\s*//.*", "", (settings / "tvgate.json").read_text(), flags=re.M))
    tvon = configuration["tvon"]
    assert re.fullmatch("[0-9a-f]{48}", tvon["key"])
    assert (tmp_path / tvon["modpath"].lstrip("/"), tmp_path / tvon["profiles_path"].lstrip("/")) == (
        home / "lib/plugins", settings / "profiles")
    assert sorted(path.relative_to(settings) for path in (settings / "profiles").rglob("*")) == sorted(
        path.relative_to(PROJECT / "etc") for path in (PROJECT / "etc/profiles").rglob("*"))

    # Only the ports and the places differ from what the guide wrote.
    configuration["service"].pop("port")
    tvon.update(modpath=str(home / "lib/plugins"), profiles_path=str(settings / "profiles"))
    tvon["backend"].update(dbhost=str(postgres.folder), dbport=postgres.port)
    gateway = own_gateway(Database(postgres, "tvgate"), {f"{section}.{name}": value
                                                          for section, members in configuration.items()
                                                          for name, value in members.items()},
                          server=home / "bin/tvgate-server")
    log = Log(gateway, since=0)
    log.forbid(tvon["key"])
    shown = subprocess.run(["sh", "-ec", AS_HERE + guide_block("start").replace("http://127.0.0.1:8080", gateway.url)],
                           env=BARE, capture_output=True, text=True)
    plugins = json.loads(shown.stdout)
    loaded = [row for row in plugins["list"] if row["loaded"]]
    assert plugins["loaded"] and {row["api"] for row in loaded} == set(PLUGINS)
    shipped = sorted(library.name for library in home.glob("lib/plugins/*"))
    assert sorted(f"lib{row['plugin']}.so" for row in loaded) == shipped
    log.wait_for("Сервер готов к работе")
    assert "в ограниченном режиме" not in log.text
    with open(f"/proc/{gateway.process.pid}/maps") as libraries:
        assert str(BUILD) not in libraries.read()
    log.check()


def test_the_plugin_of_the_guide_serves(own_gateway, own_database, start):
    register_plugins(own_database, {"HELLO": "hello-plugin"})
    gateway, company = own_gateway(own_database), Company(own_database)
    station, key = start(Station(gateway.url)).register(company), company.add_contract("HELLO").apikey
    assert gateway.get(f"/api/_hello/prices/{station.number}?apikey={key}").json() == station.price_list()
    assert gateway.get(f"/api/_hello/prices/{station.number}").status_code == 401
