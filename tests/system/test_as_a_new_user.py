"""What the README and the documents promise."""

import grp
import json
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

from sim.basics import BUILD, PROJECT, is_listening, new_secret, reserve_port, wait_for
from sim.first_partner import SCRIPT, FirstPartner, exported
from sim.gateway import PLUGINS, Gateway, http, register_plugins
from sim.network import Company
from sim.postgres import Database, Postgres
from sim.station import Station
from sim.peer import Peer
from support import Log, in_parallel, includes

# What the examples get of the environment: no proxy, in particular.
BARE = {"PATH": os.defpath}


class Demo:
    """`make run`'s program in a session of its own, as a terminal starts it. Its output is read as it comes."""

    def __init__(self, parent=()):
        """`parent` is a command that runs the demo and waits for it, as `make run` does."""
        self.process = subprocess.Popen([*parent, sys.executable, "-B", "-m", "sim.demo"], cwd=PROJECT,
                                        stdout=subprocess.PIPE, start_new_session=True)
        self._parent = bool(parent)
        self._output = b""

    @property
    def output(self):
        return self._output.decode(errors="replace")

    def clear_away(self, started):
        """Ends the demo and what it `started`, whatever a failed test left, and removes their folders."""
        self.process.kill()
        for process, folder in started.values():
            if process.is_alive():
                os.kill(process.pid, signal.SIGKILL)
            if folder:
                shutil.rmtree(folder, ignore_errors=True)

    def read_until(self, text, seconds=120):
        """The output up to the end of the line that holds `text`."""
        deadline = time.monotonic() + seconds
        while not re.search(re.escape(text.encode()) + b".*\n", self._output):
            if not select.select([self.process.stdout], [], [], max(0, deadline - time.monotonic()))[0]:
                pytest.fail(f"waited {seconds} s for {text!r}:\n{self.output}")
            if not (chunk := os.read(self.process.stdout.fileno(), 1 << 16)):
                pytest.fail(f"the demo ended before {text!r}:\n{self.output}")
            self._output += chunk
        return self.output

    def read_to_end(self):
        self._output += self.process.stdout.read()
        return self.output

    def runs(self, program):
        """Whether one of the demo's children runs `program` now."""
        for process in _children(str(self.process.pid)):
            try:
                if (process / "comm").read_text().strip() == program:
                    return True
            except OSError:
                pass  # It has ended meanwhile.
        return False

    def started(self):
        """The processes that the demo started, each with the temporary folder that it names or works in, by the
        folder's kind."""
        folders = re.compile(rf"{re.escape(tempfile.gettempdir())}/tvgate-(\w+)-[^/\0]+")
        found = {}
        demo = str(self.process.pid)
        if self._parent:
            found["demo"] = Running(next(_children(demo))), None
            demo = str(found["demo"][0].pid)
        for process in _children(demo):
            try:
                places = f"{os.readlink(process / 'cwd')}\0{(process / 'cmdline').read_text()}"
                folder = folders.search(places)
                found[folder[1] if folder else process.name] = Running(process), folder and Path(folder[0])
            except OSError:
                pass  # It has ended meanwhile.
        return found


class Running:
    """A process, told from any later one of the same pid by the time that it started."""

    def __init__(self, process):
        self.pid, self._started = int(process.name), _stat(process)[19]

    def is_alive(self):
        try:
            stat = _stat(Path(f"/proc/{self.pid}"))
        except OSError:
            return False
        return stat[19] == self._started and stat[0] != "Z"


def _children(pid):
    """The /proc folders of the processes whose parent is `pid`."""
    for process in Path("/proc").glob("[0-9]*"):
        try:
            if _stat(process)[1] == pid:
                yield process
        except OSError:
            pass  # It has ended meanwhile.


def _read(path):
    try:
        return path.read_bytes()
    except OSError:
        return b""  # It has ended meanwhile, or is not ours to read.


def _stat(process):
    """The fields of /proc/<pid>/stat from the state on."""
    return (process / "stat").read_text().rsplit(")", 1)[1].split()


def test_the_readme_says_which_package_brings_make():
    package = re.search(r"apt-get install (\S+)`", (PROJECT / "README.md").read_text())[1]
    owner = subprocess.run(["dpkg", "-S", os.path.realpath(shutil.which("make"))], capture_output=True, text=True)
    assert owner.stdout.split(":")[0] == package


def test_the_demo_runs_with_every_example_and_stops_everything():
    demo = Demo()
    try:
        output = demo.read_until("Ctrl-C stops everything.")
        assert "The order is stored as Completed" in output
        status_page = re.search(r"Status page: (http://127.0.0.1:(\d+)\S+)", output)
        assert "ERROR" not in http("GET", status_page[1]).text

        suggestions = [f"{line} --fail-with-body" for line in re.findall(r"^  (curl .*)", output, re.M)]
        examples = [block for page in sorted((PROJECT / "docs").rglob("*.md"))
                    for block in re.findall(r"^```sh\n(.*?)^```", page.read_text(), re.M | re.S)]
        assert len(examples) >= len(list((PROJECT / "docs/plugins").iterdir())) and suggestions
        variables = re.search(r"examples in docs/: (.*)", output)[1]
        answers = {}
        for script in suggestions + examples:
            ran = subprocess.run(["sh", "-ec", f"{variables}\n{script}"], env=BARE, capture_output=True, text=True, errors="replace")
            assert ran.returncode == 0, (script, ran.stdout, ran.stderr)
            answers[script] = ran.stdout

        # Nvrx's two dumps: each says whose prices it reads, and gives the figure that the data gives.
        nvrx = re.search(r"Nvrx changes the price of product (\d+) at station \d+ to (\S+), .*\n"
                         r"  The station's dump, of its own prices: the last for product \1 is \2\n"
                         r"  The central database's dump, of its own record, .*: the last for product \1 is (\S+)\. Try:\n"
                         r"  # .*\n  (curl .*)", output)
        central = json.loads(answers[f"{nvrx[4]} --fail-with-body"])
        assert float(nvrx[3]) == [row["price"] for row in central if row["prodcod"] == int(nvrx[1])][-1] != float(nvrx[2])
    finally:
        os.killpg(demo.process.pid, signal.SIGTERM)
        assert demo.process.wait(timeout=60) == 0
    assert not is_listening(int(status_page[2]))


@pytest.mark.parametrize("signals, moment", [
    pytest.param(signals, moment, id=f"{'+'.join(signal.Signals(number).name for number in signals)}-{moment}")
    for moment in ("scenes", "end") for signals in ((signal.SIGINT,), (signal.SIGTERM,), (signal.SIGHUP,))
] + [
    pytest.param((signal.SIGINT, signal.SIGINT), "end", id="SIGINT+SIGINT-teardown"),
    pytest.param((signal.SIGKILL,), "scenes", id="SIGKILL-scenes"),
    pytest.param((signal.SIGINT,), "setup", id="SIGINT-initdb"),
])
def test_the_demo_stops_on_every_signal_and_leaves_nothing_behind(signals, moment):
    """A signal while the scenes run or once they are done: Ctrl-C, `kill`, the closing of the terminal. A second
    Ctrl-C comes while it tears down. A Ctrl-C while PostgreSQL's folder is made stops the demo once it is up. Nothing
    that it started lives on, not even when it is killed outright."""
    demo = Demo()
    started = {}
    try:
        if moment == "setup":
            wait_for(lambda: demo.runs("initdb"), "initdb to run", seconds=60)
            started = demo.started()
        else:
            demo.read_until("Norvata orders" if moment == "scenes" else "Ctrl-C stops everything.")
            started = demo.started()
            assert sorted(started) == ["gateway", "postgres"]

        first, *others = signals
        if first == signal.SIGHUP:
            demo.process.stdout.close()  # The terminal is gone: what the demo writes now fails.
        os.killpg(demo.process.pid, first)
        for number in others:  # The gateway has gone, PostgreSQL has yet to.
            wait_for(lambda: not started["gateway"][0].is_alive(), "the gateway to end")
            os.killpg(demo.process.pid, number)
        if first != signal.SIGHUP:
            assert first == signal.SIGKILL or f"\n{demo.read_to_end()}".endswith("\nStopped.\n"), demo.output
        assert demo.process.wait(timeout=60) == (-signal.SIGKILL if first == signal.SIGKILL else 0)

        wait_for(lambda: not any(process.is_alive() for process, _ in started.values()), "the demo's processes to end")
        assert first == signal.SIGKILL or not [folder for _, folder in started.values() if folder.exists()]
    finally:
        demo.clear_away(started)


def test_the_demo_stops_when_make_is_killed():
    """`make run` waits for the demo as its parent. Killed outright, it takes the demo down, as `kill` would."""
    demo = Demo(parent=("sh", "-c", '"$@"; exit $?', "make"))
    started = {}
    try:
        demo.read_until("Norvata orders")
        started = demo.started()
        assert sorted(started) == ["demo", "gateway", "postgres"]

        demo.process.kill()
        assert demo.read_until("Stopped.", seconds=60).endswith("\nStopped.\n"), demo.output
        wait_for(lambda: not any(process.is_alive() for process, _ in started.values()), "the demo's processes to end")
        assert not [folder for _, folder in started.values() if folder and folder.exists()]
    finally:
        demo.clear_away(started)


def test_lines_written_at_once_from_many_threads_come_out_whole():
    """The stage's lines and the peers' traces are written from threads of their own, long lines among them."""
    script = """if True:
        import threading
        from sim.demo.stage import Stage
        lines = [f"{number:02} " + "абвгд"[number % 5] * 20000 for number in range(16)]
        threads = [threading.Thread(target=lambda line=line: [Stage.say(line) for _ in range(40)]) for line in lines]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    """
    ran = subprocess.run([sys.executable, "-B", "-c", script], cwd=PROJECT, capture_output=True, check=True)
    written = ran.stdout.decode(errors="replace").splitlines()
    cut = [line[:40] for line in written if not re.fullmatch(r"(\d\d) (.)\2{19999}", line)]
    assert not cut and len(written) == 16 * 40


def section_of_the_guide(title):
    """The operating guide's text under a heading of that title, up to the next heading."""
    return re.search(rf"^#+ {re.escape(title)}\n(.*?)(?=^#+ |\Z)", (PROJECT / "docs/operating.md").read_text(),
                     re.M | re.S)[1]


_FETCHED_BLOCKS = set()


def guide_block(name):
    """The commands of a block "```sh <name>" in the operating guide, as an operator pastes them."""
    _FETCHED_BLOCKS.add(name)
    return re.search(rf"^```sh {name}\n(.*?)^```", (PROJECT / "docs/operating.md").read_text(), re.M | re.S)[1]


def rooted(text, root):
    """`text` with the absolute paths below /etc, /opt and /var moved into `root`."""
    return re.sub(r"(?<=[\s'=>])/(?=etc/|opt/|var/)", f"{root}/", text)


def page_examples(text):
    """The requests to try that a page shows, each block as one script."""
    return re.findall(r"^```sh\n(.*?)^```", text, re.M | re.S)


def test_every_request_that_a_page_shows_is_tried():
    page = "One:\n\n```sh\ncurl a\n```\n\nTwo:\n\n```sh\ncurl b\ncurl c\n```\n\n```sh stand-in\nd\n```\n"
    assert page_examples(page) == ["curl a\n", "curl b\ncurl c\n"]


# What this machine has not, or must keep as it is, for the guide's commands: a root's sudo (which the guide defines as
# it does for a root without one), users, systemd. "runuser -u someone -- psql" reaches the database as the role of
# that name, as Debian's peer authentication over its socket does, and without the caller's PGPORT, which sudo does not
# pass on either; other commands run as they are.
STAND_INS = {
    "runuser": 'role=$2; shift 3; unset PGPORT; PGUSER=$role exec "$@"',
    "useradd": ":",
    "systemctl": ":",
}


def as_here(folder):
    """The start of a script that runs the guide's commands here: the guide's sudo for a root, and `STAND_INS` in a
    folder of `folder` that leads the PATH."""
    stand_ins = folder / "stand-ins"
    stand_ins.mkdir(exist_ok=True)
    for name, body in STAND_INS.items():
        (stand_ins / name).write_text(f"#!/bin/sh\n{body}\n")
        (stand_ins / name).chmod(0o755)
    return f'PATH="{stand_ins}:$PATH"\n{guide_block("as-root")}'


def server_group():
    """A group that stands in for the server user's: one to which this process may give files, other than its own,
    which the files that it copies start in."""
    groups = [group.gr_gid for group in grp.getgrall()] if os.geteuid() == 0 else os.getgroups()
    others = [gid for gid in groups if gid != os.getgid()]
    if not others:
        pytest.skip("this user may give files to no group but its own")
    return others[0]


def readable_by_group(path, group):
    """Whether a user who owns neither `path` nor the system, and whose one group is `group`, may read it, and enter it
    if it is a folder."""
    status = path.stat()
    needed = 0o5 if path.is_dir() else 0o4
    allowed = (status.st_mode >> 3 if status.st_gid == group else status.st_mode) & 0o7
    return allowed & needed == needed


class Told:
    """What a process of the guide says, read as it comes, line by line."""

    def __init__(self, process):
        self.process, self.lines, self._rest = process, [], b""

    def until(self, pattern, seconds=60):
        """The lines so far, once one matches `pattern`, a regular expression, after those already read."""
        start, deadline = len(self.lines), time.monotonic() + seconds
        while True:
            for line in self.lines[start:]:
                if re.search(pattern, line):
                    return self.lines
            start = len(self.lines)
            if not select.select([self.process.stdout], [], [], max(0, deadline - time.monotonic()))[0]:
                pytest.fail(f"waited {seconds} s for {pattern!r}:\n" + "\n".join(self.lines))
            if not (chunk := os.read(self.process.stdout.fileno(), 1 << 16)):
                pytest.fail(f"it ended before {pattern!r}:\n" + "\n".join(self.lines))
            *whole, self._rest = (self._rest + chunk).split(b"\n")
            self.lines += [line.decode(errors="replace") for line in whole]

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        assert self.process.wait(timeout=30) == 0 and self.process.stdout.read().endswith(b"Stopped.\n")


def order_examples(page):
    """The examples of a page that place an order, and the others."""
    examples = page_examples(page.read_text())
    return [example for example in examples if "EXAMPLE-1" in example], [
        example for example in examples if "EXAMPLE-1" not in example]


def test_the_guide_installs_a_server_that_loads_every_plugin(own_gateway, start, tmp_path):
    """From a built tree to a served status page by the guide's own commands, with `tmp_path` in place of "/"."""
    postgres = start(Postgres(user="postgres", socket=True))
    (tmp_path / "etc/systemd/system").mkdir(parents=True)
    installed_port = reserve_port()  # The one that the install writes, on which the server runs without systemd.
    commands = guide_block("cluster").replace("5432", str(postgres.port))
    commands += guide_block("gateway-port").replace("8080", str(installed_port))
    commands += "\n".join(guide_block(name) for name in ("install", "database"))
    commands = rooted(commands, tmp_path)
    commands = commands.replace("cmake --install build", f"cmake --install {BUILD}")
    group = server_group()
    commands = commands.replace("chgrp -R tvgate", f"chgrp -R {group}")
    environment = {**BARE, "DESTDIR": str(tmp_path), "PGHOST": str(postgres.folder), "PGPORT": str(postgres.port)}
    here = as_here(tmp_path)
    ran = subprocess.run(["sh", "-ec", here + commands], cwd=PROJECT, env=environment,
                         capture_output=True, text=True)
    assert ran.returncode == 0, (commands, ran.stdout, ran.stderr)
    # The port is the variable's alone: no block that reaches the server names one.
    assert [name for name in ("start", "no-systemd", "first-partner-run") if "8080" in guide_block(name)] == []
    # The unit is the systemd block's: an install without systemd puts none in place.
    assert not (tmp_path / "etc/systemd/system/tvgate.service").exists()

    home, settings = tmp_path / "opt/ostrel-tarvon", tmp_path / "etc/opt/ostrel-tarvon"
    assert not [path for path in settings.rglob("*") if path.stat().st_mode & 0o007]  # They hold passwords.
    assert not [path for path in [settings, *settings.rglob("*")] if not readable_by_group(path, group)]
    configuration = json.loads(re.sub(r"^\s*//.*", "", (settings / "tvgate.json").read_text(), flags=re.M))
    tvon = configuration["tvon"]
    assert re.fullmatch("[0-9a-f]{48}", tvon["key"]) and tvon["backend"]["dbport"] == postgres.port
    assert configuration["service"]["port"] == installed_port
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
    guided = {**environment, "TVGATE_PORT": str(gateway.port)}
    log = Log(gateway, since=0)
    log.forbid(tvon["key"])
    shown = subprocess.run(["sh", "-ec", here + rooted(guide_block("start"), tmp_path)], env=guided,
                           capture_output=True, text=True)
    plugins = json.loads(shown.stdout)
    loaded = [row for row in plugins["list"] if row["loaded"]]
    assert plugins["loaded"] and {row["api"] for row in loaded} == set(PLUGINS)
    shipped = sorted(library.name for library in home.glob("lib/plugins/*"))
    assert sorted(f"lib{row['plugin']}.so" for row in loaded) == shipped
    log.wait_for("Сервер готов к работе")
    assert "в ограниченном режиме" not in log.text
    with open(f"/proc/{gateway.process.pid}/maps") as libraries:
        assert str(BUILD) not in libraries.read()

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

    # A first partner by the guide's blocks, with the stand-ins as its station and partner, and each page's example.
    central = postgres.create_database("central", "central", demo=False)  # As an operator's has it.
    profile = settings / "profiles/central.json"
    reached = {"dbhost": "127.0.0.1", "dbport": postgres.port, "dbuser": postgres.user, "dbpass": postgres.password}
    profile.write_text(json.dumps({**json.loads(profile.read_text()), **reached}))
    # The guide names each value that a central database elsewhere, here on a port of its own, needs set.
    told = re.search(r"^`profiles/central\.json` leads .*?\n\n", section_of_the_guide("Installing"), re.M | re.S)[0]
    assert set(re.findall(r"`(db\w+)`", told)) == set(reached)
    ran = subprocess.run(["sh", "-ec", rooted(guide_block("first-partner"), tmp_path)], cwd=tmp_path, env=BARE)
    copy = tmp_path / "first-partner.sql"
    assert ran.returncode == 0 and copy.read_text() == SCRIPT.read_text()
    # The guide tells each value at the script's top, and shows none of its statements, which are the script's alone.
    told = section_of_the_guide("A first partner")
    named = [re.sub(r"<\w+>", r"\\w+", re.escape(name).replace("\\<", "<").replace("\\>", ">"))
             for name in re.findall(r"`([\w<>]+)`", told)]
    assert [name for name in re.findall(r"^\\set (\w+)", copy.read_text(), re.M)
            if not any(re.fullmatch(pattern, name) for pattern in named)] == []
    assert "```sql" not in told and "INSERT INTO" not in told
    defaults = dict(re.findall(r"^\\set (node_root|station|station_url|partner_url) '?([\w:/.]+)'?$",
                               copy.read_text(), re.M))
    # The catalogue is the guide's to load.
    first = FirstPartner(start, gateway.url, postgres, central, defaults["node_root"], int(defaults["station"]),
                         catalogue=False)
    assert {row["id_shop"] for row in first.station.price_list()} == {first.number}  # As a relay of its prices gets it.
    stand_in_port, partner_port = reserve_port(), reserve_port()
    stand_in_url = defaults["station_url"].replace(":8101", f":{stand_in_port}")
    partner_url = defaults["partner_url"].replace(":8102", f":{partner_port}")
    copy.write_text(first.script(rooted(copy.read_text(), tmp_path), station_url=stand_in_url,
                                 partner_url=partner_url))  # As the operator does.

    def run_guide(*blocks, cwd=tmp_path):
        script = "\n".join(blocks)
        ran = subprocess.run(["sh", "-ec", here + script], cwd=cwd, env=guided, capture_output=True, text=True)
        assert ran.returncode == 0, (script, ran.stdout, ran.stderr)
        return ran.stdout

    run_guide(guide_block("first-partner-run"))
    assert not (tmp_path / "first-partner.env").stat().st_mode & 0o077  # It holds the keys and passwords.
    variables = exported((tmp_path / "first-partner.env").read_text())

    # The first orders, through the stand-ins, which a station's Python runs: Debian's, without psycopg.
    # A terminal of its own reads the file, which has all that the examples and the stand-ins need.
    read_variables = guide_block("first-partner-run").splitlines()[-1].replace("./first-partner.env",
                                                                               str(tmp_path / "first-partner.env")) + "\n"
    no_psycopg = tmp_path / "no-psycopg"
    (no_psycopg / "psycopg").mkdir(parents=True)
    (no_psycopg / "psycopg/__init__.py").write_text("raise ImportError('no psycopg at a station')\n")

    def stand_in(block, port, default):
        return Told(subprocess.Popen(
            ["sh", "-ec", f"{here}{read_variables}exec {guide_block(block).replace(default, f'--port {port}')}"],
            cwd=PROJECT, env={**environment, "PYTHONPATH": str(no_psycopg)}, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, start_new_session=True))

    partner = stand_in("stand-in-partner", partner_port, "--port 8102")
    station = None
    try:
        assert partner.until("listens")[0] == f"The partner listens at {partner_url}"
        station = stand_in("stand-in", stand_in_port, "--port 8101")
        assert station.until("listens")[0].startswith(f"Station {defaults['station']} listens at {stand_in_url}")
        # Its keys come from the environment: another user's process list does not show them.
        keys = variables["STATION_KEYS"].split(",")
        assert [key for key in keys if key.encode() in _read(Path(f"/proc/{station.process.pid}/cmdline"))] == []

        pages = {page.stem: page for page in (PROJECT / "docs/plugins").glob("*.md")}
        orders = {name: order_examples(page)[0] for name, page in pages.items()}
        told = re.search(r'It says "Station .*?\n\n', section_of_the_guide("A first order"), re.S)[0]
        at_the_station, at_the_partner = told.split("the stand-in partner shows its notices")
        norvata, = order_examples(pages["norvata"])[0]
        assert json.loads(run_guide(read_variables, norvata)) == {"Id": "EXAMPLE-1", "msg": "Заказ принят в обработку"}
        said = station.until(r"^-> POST /order/cb/complete")[1:]
        assert said == re.findall(r"`((?:<-|->) POST [^`]*)`", at_the_station)
        notices = [line.split()[2] for line in partner.until(r"^<- POST /order/completed/")[1:]]
        assert notices == [line.split()[2] for line in re.findall(r"`(<- POST [^`]*)`", at_the_partner)]

        kerova, = order_examples(pages["kerova"])[0]
        run_guide(read_variables, kerova)
        partner.until(r'^<- POST /callback/prepaid/events .*"state": ?"processed"')

        catalogue = run_guide(read_variables, rooted(guide_block("sample-catalogue"), tmp_path), cwd=PROJECT)
        assert "coffee" in catalogue
        run_guide(read_variables, guide_block("catalogue"))
        nvgoods, = order_examples(pages["nvgoods"])[0]
        run_guide(read_variables, nvgoods)
        partner.until(r'^<- POST /statusGoodsOrder .*"status": ?"Completed"')
        assert {"<- POST /order/create", "<- POST /order/confirm", "-> POST /callback/status: 200"} <= set(
            station.until(r"^-> POST /callback/status: 200"))
        # The orders of any other page take the same way.
        for name in sorted(set(orders) - {"norvata", "kerova", "nvgoods"}):
            for example in orders[name]:
                run_guide(read_variables, example)
    finally:
        for process in (station, partner):
            if process:
                process.stop()

    # The real station is wired, and the rest of the examples go to it.
    run_guide(read_variables, guide_block("station-address").replace("https://azs101.example:8443", first.station.url))
    pages = sorted((PROJECT / "docs/plugins").glob("*.md"), key=lambda page: (page.stem == "console", page.stem))
    examples = [f"printf '\\n@@ {page.stem}\\n'\n{example}" for page in pages
                for example in order_examples(page)[1]]
    synced = [f"printf '\\n@@ sync\\n'\n{example}" for example in page_examples((PROJECT / "docs/sync.md").read_text())]
    _, *told = re.split(r"\n@@ (\w+)\n", run_guide(read_variables, *examples, *synced))
    answers = {}
    for page, answer in zip(told[::2], told[1::2]):
        answers.setdefault(page, []).append(answer)
    assert list(answers) == [page.stem for page in pages if order_examples(page)[1]] + ["sync"]
    assert answers.pop("sync")[0].startswith("HTTP/1.1 200")  # The node key opens it.
    answers = {page: json.loads(told[0]) for page, told in answers.items()}
    includes(answers["kerova"], stationId=defaults["station"],
             fuelProducts=[{"productId": "a92", "name": "АИ-92", "price": {"amount": 50, "currency": "RUB"}, "vatRate": 0}])
    includes(answers["petrix"], id=defaults["station"], offline=False, products=[{"id": "a92", "name": "АИ-92", "price": 5000}])
    assert [row["price"] for row in answers["nvrx"] if row["prodcod"] == 92] == [51.2]  # The station's own record.
    # The console lists the order of each page that shows one.
    assert sorted((row["api"], row["_id"]) for row in answers["console"]["data"]["rows"]) == sorted(
        (page.stem.upper(), "EXAMPLE-1") for page in pages if order_examples(page)[0])

    # A key rotated by the guide: the old one is unknown, the new one opens what the old one did, and a token issued
    # before it still opens its routes.
    def rotate(key):
        return run_guide(read_variables, guide_block("rotate-key").replace("key=$NORVATA_KEY", f"key={key}")).strip()

    token = http("POST", f"{gateway.mount('KEROVA')}/auth/token",
                 json={"login": variables["KEROVA_LOGIN"], "password": variables["KEROVA_PASSWORD"]}).json()["token"]
    kerova = Database(postgres, "tvgate").value(
        "SELECT apikey FROM contracts JOIN partner_users ON contract_uid = uid WHERE login = %s",
        variables["KEROVA_LOGIN"])
    norvata_key, kerova_key = rotate("$NORVATA_KEY"), rotate(kerova)
    assert len({norvata_key, variables["NORVATA_KEY"], kerova_key, kerova}) == 4
    log.forbid(norvata_key), log.forbid(kerova_key)
    assert [gateway.get("/api/_norvata/station", params={"apikey": key}).status_code
            for key in (variables["NORVATA_KEY"], norvata_key)] == [404, 200]
    kerova_station = f"/api/_kerova/petrol-stations/{variables['KEROVA_STATION']}"
    assert gateway.get(kerova_station, headers={"Authorization": f"Bearer {token}"}).status_code == 200
    log.check()

    # Without systemd: the unit's command line, user, limit and log folder, on the port that the install wrote.
    guide_block("no-systemd")
    blocks = re.findall(r"^```sh (\S+)$", (PROJECT / "docs/operating.md").read_text(), re.M)
    assert sorted(set(blocks) - _FETCHED_BLOCKS) == []  # This test runs every block of the guide.
    installed = (settings / "tvgate.json").read_text()
    (settings / "tvgate.json").write_text(rooted(installed.replace("/var/run/postgresql", str(postgres.folder)),
                                                 tmp_path))
    user = pwd.getpwuid(os.getuid()).pw_name
    # The server's user makes the log file, not root's shell.
    assert re.search(r"runuser -u tvgate -- sh -c \"umask 027 && exec [^\"]* >>/var/log/tvgate/tvgate\.log 2>&1\"",
                     guide_block("no-systemd"))
    commands = rooted(guide_block("no-systemd"), tmp_path).replace("-o tvgate -g tvgate", f"-o {user} -g {group}")
    with open(tmp_path / "shown", "w+") as shown:  # Not a pipe, which the server's shell would keep open.
        ran = subprocess.run(["sh", "-ec", here + commands], env={**environment, "TVGATE_PORT": str(installed_port)},
                             stdout=shown, stderr=subprocess.STDOUT)
        shown.seek(0)
        shown = shown.read()
    server = next((process for process in Path("/proc").glob("[0-9]*")
                   if _read(process / "cmdline").split(b"\0")[:3] == [str(home / "bin/tvgate-server").encode(), b"-c",
                                                                        str(settings / "tvgate.json").encode()]), None)
    try:
        assert ran.returncode == 0 and json.loads(shown)["loaded"], shown
        limit = re.search(r"^Max open files\s+(\d+)", (server / "limits").read_text(), re.M)[1]
        folder = tmp_path / "var/log/tvgate"
        assert (limit, folder.stat().st_uid) == ("16384", os.getuid())
        # One log, which only the server's user and group may read.
        assert [path.name for path in folder.iterdir()] == ["tvgate.log"]
        written = folder / "tvgate.log"
        assert (written.stat().st_mode & 0o777, written.stat().st_uid) == (0o640, os.getuid())
        assert "Сервер готов к работе" in written.read_text()
    finally:
        if server:
            os.kill(int(server.name), signal.SIGTERM)
            wait_for(lambda: not server.exists(), "the server to end")


def test_the_plugin_of_the_guide_serves(own_gateway, own_database, start):
    register_plugins(own_database, {"SPECIMEN": "specimen-plugin"})
    gateway, company, partner = own_gateway(own_database), Company(own_database), start(Peer())
    station = start(Station(gateway.url)).register(company)
    contract = company.add_contract("SPECIMEN", proxykey=gateway.node_key, upstream_baseurl=partner.url)
    key = contract.apikey
    assert gateway.get(f"/api/_specimen/prices/{station.number}?apikey={key}").json() == station.price_list()
    assert gateway.get(f"/api/_specimen/prices/{station.number}").status_code == 401

    # The kit's two frames: the stations of the key's company, and a pump's state, asked of the station.
    stations = gateway.get("/api/_specimen/stations", params={"apikey": key})
    assert stations.json() == [{"id": str(station.number), "name": f"АЗС {station.number}"}]
    pump = gateway.get("/api/_specimen/stations/pumps", params={"apikey": key, "stationId": station.number, "pump": 2})
    assert (pump.status_code, pump.json()) == (200, {"HTTP": 200, "Status": "Free"})
    assert station.calls[-1].query["columnId"] == "2"

    # An order: stored once whatever comes again, fuelled, and followed through the station's events to its end.
    order = {"id": "S-1", "station": str(station.number), "pump": 1, "product": "a92", "litres": 10}
    answers = in_parallel(5, lambda: gateway.post("/api/_specimen/order", params={"apikey": key}, json=order))
    assert sorted((answer.status_code, answer.text) for answer in answers) == [(200, '{"id":"S-1"}')] + [(409, "")] * 4
    assert partner.wait_for("/completed").json == {"id": "S-1", "state": "completed", "litres": 10}
    assert station.wait_idle().fuelled == ["S-1"]
    assert partner.paths[0] == "/accepted" and sorted(partner.paths) == ["/accepted", "/completed", "/fueling", "/volume"]
    stored = contract.order("S-1")
    assert (stored["StationStatusName"], stored["Litre"], stored["OrderSumma"]) == ("Completed", 10, 500)
    # What is not on offer is refused before anything is stored.
    for wrong in ({"product": "a100"}, {"pump": 2, "product": "a92"}, {"litres": 0}, {"id": ""}):
        refused = gateway.post("/api/_specimen/order", params={"apikey": key}, json={**order, "id": "S-2", **wrong})
        assert refused.status_code == 400, wrong
    assert contract.order("S-2") is None

    # What the guide says of the key checks: no key, an unknown key, a switched-off key.
    routes = [f"/prices/{station.number}", "/stations", "/stations/pumps"]

    def statuses(apikey):
        return [gateway.get(f"/api/_specimen{route}", params={"apikey": apikey, "stationId": station.number}).status_code
                for route in routes]

    assert (statuses(""), statuses(new_secret())) == ([401] * 3, [404] * 3)
    own_database.run("UPDATE contracts SET key_enabled = false WHERE apikey = %s", key)
    assert statuses(key) == [403] * 3
    own_database.run("UPDATE contracts SET key_enabled = true WHERE apikey = %s", key)
    own_database.run("UPDATE companies SET enabled = false WHERE uid = %s", company.uid)
    with_the_company_off = statuses(key)

    # The guide's table of the key checks, by the check that each route makes: a status, or "open" for 200.
    guide = (PROJECT / "docs/writing-a-plugin.md").read_text()
    rows = [line.strip("|").split("|") for line in re.search(r"^## The key checks\n(.*?)^## ", guide, re.M | re.S)[1]
            .splitlines() if line.startswith("| `")]
    checks = ["ApiConfig::of_station", "contract_of_key_with_company_on", "serve_pump_status"]
    told = [[next(int(re.match(r"\s*(\d{3}|open)", row[column])[1].replace("open", "200"))
                  for row in rows if row[0].strip().startswith(f"`{check}(")) for check in checks]
            for column in range(2, 6)]
    assert told == [[401] * 3, [404] * 3, [403] * 3, with_the_company_off]


def told_in_the_guide(title):
    """A section of the guide, its lines run together, as a reader takes them."""
    return re.sub(r"\s+", " ", section_of_the_guide(title))


def test_the_ready_line_comes_before_the_address_opens_as_the_guide_says(database, gateway):
    """A second server on the address of a running one says that it is ready, then that it cannot open it."""
    second = Gateway(database, {"service.port": gateway.port})
    try:
        try:
            second.start()
        except RuntimeError:
            pass  # It ended before the address was seen to listen, as the first server's.
        assert second.process.wait(timeout=60) == 1
        log = second.log()
    finally:
        second.__exit__()
    refusal = f"Не удалось открыть адрес 127.0.0.1:{gateway.port} : Address already in use"
    assert -1 < log.find("Сервер готов к работе") < log.find(refusal)
    told = told_in_the_guide("Installing")
    assert f'"{refusal}"'.replace(str(gateway.port), "8080") in told and '"Сервер готов к работе" once' in told


def test_the_status_tells_how_the_database_came_up_and_the_log_how_it_is(own_gateway, restartable_database):
    gateway = own_gateway(restartable_database)
    assert gateway.get("/status", params={"__format": "json"}).json()["database"] is True
    restartable_database.server.stop()
    try:
        assert gateway.get("/status", params={"__format": "json"}).json()["database"] is True
        assert gateway.get("/api/_norvata/station", params={"apikey": new_secret()}).status_code == 500
        assert re.search(r" warning \[tvgate/db\] .*(refused|No such file)", gateway.log())
    finally:
        restartable_database.server.start()
    told = told_in_the_guide("Installing")
    assert 'still says "OK" for it, while the plug-ins\' routes answer 500' in told
    assert "logged on the channel `tvgate/db` at the level `warning`" in told


# What reads the central database, by the start of its row in the guide's table: its sources, or the sample template.
CENTRAL_READERS = {
    "the [sync]": PROJECT / "src/tvgate-server/sync",
    "NvGoods' catalogue": PROJECT / "src/tvgate-server/plugins/proxy-api-nvGoods",
    "Nvrx's dumps": PROJECT / "etc/profiles/nvrx/prices.sql",
}


def test_the_guide_names_the_central_files_that_each_reader_needs():
    """Each reader needs the central files that create an object that its text names, and only those."""
    created = {name.split(".")[-1]: file.name for file in sorted((PROJECT / "db/central").glob("*.sql"))
               for name in re.findall(r"^CREATE (?:TABLE|FUNCTION|VIEW) ([\w.]+)", file.read_text(), re.M)}
    rows = [line.strip("|").split("|") for line in section_of_the_guide("Installing").splitlines()
            if line.startswith("|") and "db/central/" in line]
    told, needed = {}, {}
    for what, files in rows:
        reader = next(start for start in CENTRAL_READERS if what.strip().startswith(start))
        told[reader] = sorted(re.findall(r"db/central/(\w+\.sql)", files))
        sources = [CENTRAL_READERS[reader]] if CENTRAL_READERS[reader].is_file() else CENTRAL_READERS[reader].rglob("*")
        text = "\n".join(source.read_text() for source in sources if source.is_file())
        needed[reader] = sorted({file for name, file in created.items() if re.search(rf"\b{name}\b", text)})
    assert told == needed and set(told) == set(CENTRAL_READERS)


def test_the_guides_last_step_runs_the_folders_tests_and_the_checks_of_the_lists_and_the_includes():
    guide = (PROJECT / "docs/writing-a-plugin.md").read_text()
    step = re.search(r"^9\. (.*?)^## ", guide, re.M | re.S)[1]
    named = re.search(r'`make test TESTS="([^"]*)"`', step)[1].split()
    assert {"tests/system/<name>", "tests/system/test_plugin_lists.py", "tests/system/test_plugin_boundary.py"} == set(
        named) and all((PROJECT / path.replace("<name>", "norvata")).exists() for path in named)
