"""What the README and the documents promise."""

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
from sim.station import Station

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


def test_the_installed_server_runs_with_the_sample_configuration(own_gateway, database, tmp_path):
    subprocess.run(["cmake", "--install", BUILD], env={**os.environ, "DESTDIR": tmp_path}, check=True, capture_output=True)
    home = tmp_path / "opt/ostrel-tarvon"
    sample = json.loads(re.sub(r"^\s*//.*", "", (home / "share/etc/tvgate.json").read_text(), flags=re.M))
    assert tmp_path / sample["tvon"]["modpath"].lstrip("/") == home / "lib/plugins"

    gateway = own_gateway(database, {name: sample[name] for name in ("http", "security", "logging")},
                          server=home / "bin/tvgate-server")
    loaded = {row["api"] for row in gateway.get("/status?__format=json").json()["plugins"]["list"] if row["loaded"]}
    assert loaded == set(PLUGINS)
    with open(f"/proc/{gateway.process.pid}/maps") as libraries:
        assert str(BUILD) not in libraries.read()


def test_the_plugin_of_the_guide_serves(own_gateway, own_database, start):
    register_plugins(own_database, {"HELLO": "hello-plugin"})
    gateway, company = own_gateway(own_database), Company(own_database)
    station, key = start(Station(gateway.url)).register(company), company.add_contract("HELLO").apikey
    assert gateway.get(f"/api/_hello/prices/{station.number}?apikey={key}").json() == station.price_list()
    assert gateway.get(f"/api/_hello/prices/{station.number}").status_code == 401
