"""The stack that is measured, and the load generators."""

import json
import os
import re
import socket
import subprocess
import time
import uuid
from contextlib import ExitStack
from pathlib import Path
from statistics import median

import requests

from sim.basics import wait_for
from sim.central import Node
from sim.console import ConsoleUser
from sim.gateway import Gateway, register_plugins
from sim.network import Company
from sim.nginx import Nginx
from sim.postgres import BIN, USER, Postgres

HERE = Path(__file__).parent
ROUNDS, SECONDS = 5, 3
WORKERS = 32

# Station and partner in one: whatever is asked, the answer fits.
CANNED_PEER = """return 200 '{"HTTP":200,"statId":3,"prodcod":92,"trannum":1}';"""

# A canned station reports nothing, so the load generator completes the orders. For that it must know their ids.
ORDER_IDS_AS_GIVEN = """
    CREATE FUNCTION demo.id_as_given() RETURNS trigger LANGUAGE plpgsql AS $$
    BEGIN NEW.uid := NEW.orderid; RETURN NEW; END $$;
    CREATE TRIGGER id_as_given BEFORE INSERT ON orders FOR EACH ROW EXECUTE FUNCTION demo.id_as_given()"""


def order_of(text):
    """An order that is refused before its key is looked at, and whose id, as the log shows it, is `text`."""
    return json.dumps({"Id": text}).encode()


# A refused order's id reaches the log at the default level. Of a size, with the order around it: one whose id makes
# the mask find a secret at every few bytes, read it again with its escapes undone as deep as it reads them, or look
# far for the end of what it reads; the worst of them is set beside a plain one.
HOSTILE_PARTS = ("key=x&", "Bearer x ", "://a:b@", '"\\/%41"', "key=" * 50 + "\\/", "%2541 ",
                 '"http:\\/\\/azs.example\\/p?a=%41",', "http://a:%40b", "+%2B%25", "\\\\\\/%2541", 'pwd=\\"',
                 "b=\\u0027", "Bearer%20x%20", "key=%27", ":/%2F", "%252541",
                 "Bearer%2520x%2520", "key%3Dx%26", "+++")


def hostile_bodies(size):
    """Orders of at most `size` bytes as sent, escapes and all."""
    return [order_of(part * ((size - 128) // (len(json.dumps(part)) - 2)) + "\\" * 32) for part in HOSTILE_PARTS]


def plain_body(size):
    return order_of("a" * (size - 64))


def deep_tail_body(size):
    """An order whose id reads alike at every depth of escapes but for its end."""
    return order_of("a" * (size - 128) + "\\" * 16 + "%252541")


# Five credentials that the partner presents and no contract knows, which begin as the id above does: the query's two
# keys, the API key's header, the control key's header and a bearer token.
FALSE_CREDENTIALS = {"params": {"apikey": "aaaaaaaaaaab1", "key": "aaaaaaaaaaab2"},
                     "headers": {"X-API-Key": "aaaaaaaaaaab3", "X-CTRLKEY": "aaaaaaaaaaab4",
                                 "Authorization": "Bearer aaaaaaaaaaab5"}}

# Bodies of 1 MiB, each beside a plain one of the same size: a form of a field every two bytes, a console filter list of
# an entry every four, and a Norvata order of an object every three.
MASKED_BYTES = (1 << 20) - 64
HOSTILE_FORM, PLAIN_FORM = b"a&" * (MASKED_BYTES // 2), b"a=" + b"x" * (MASKED_BYTES - 2)
# Of fields whose names share the mark of "key", which the gateway looks up in every form that it reads.
KEYLIKE_FORM = b"kxy&" * (MASKED_BYTES // 4)
HOSTILE_FILTERS = json.dumps({"filters": {"path": ["a"] * (MASKED_BYTES // 4)}}, separators=(",", ":")).encode()
PLAIN_FILTERS = json.dumps({"filters": {"path": ["a" * (len(HOSTILE_FILTERS) - 24)]}}, separators=(",", ":")).encode()
SMALL_OBJECTS = {"zz": [{}] * ((MASKED_BYTES - 256) // 3)}


def side_by_side(*measures):
    """The median of each measure, taken in turns, so that whatever else the machine does hits all alike."""
    rounds = [[measure() for measure in measures] for _ in range(ROUNDS)]
    return [median(column) for column in zip(*rounds)]


def chunked_ms(port, path, chunk_size, count=10):
    """Milliseconds until a POST of 1 MiB in chunks of `chunk_size` bytes is answered, one after the other on one
    connection."""
    chunk = b"%x\r\n" % chunk_size + b"x" * chunk_size + b"\r\n"
    wire = (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n".encode()
            + chunk * ((1 << 20) // chunk_size) + b"0\r\n\r\n")
    with socket.create_connection(("127.0.0.1", port), timeout=60) as client, client.makefile("rb") as answers:
        started = time.perf_counter()
        for _ in range(count):
            client.sendall(wire)
            head = [answers.readline()]
            while head[-1] != b"\r\n":
                head.append(answers.readline())
            if not head[0].startswith(b"HTTP/1.1 200 "):
                raise RuntimeError(head[0])
            length = next(int(line.split(b":")[1]) for line in head if line.lower().startswith(b"content-length:"))
            answers.read(length)
        return (time.perf_counter() - started) / count * 1000


def output_of(command, **arguments):
    return subprocess.run([str(part) for part in command], check=True, capture_output=True, text=True, **arguments).stdout


def wrk(url, *script_arguments):
    """Requests a second. A run in which any request failed counts for nothing."""
    script = ["-s", HERE / "orders.lua", url, "--", *script_arguments] if script_arguments else [url]
    report = output_of(["wrk", "-t2", "-c64", f"-d{SECONDS}s", "--timeout", "10s", *script])
    if "Non-2xx" in report or "Socket errors" in report:
        raise RuntimeError(report)
    return float(re.search(r"Requests/sec:\s*([\d.]+)", report)[1])


class Rig(ExitStack):
    """A database with the reference schema, a gateway that logs at the level info or another, and canned peers."""

    def __init__(self, stations=10, workers=WORKERS, level="info", settings=None):
        super().__init__()
        self._stations, self._workers, self._level, self._settings = stations, workers, level, settings or {}

    def __enter__(self):
        with ExitStack() as stack:
            self.postgres = stack.enter_context(Postgres(shared_buffers="512MB"))
            self.database = self.postgres.create_database("gateway", "gateway")
            register_plugins(self.database)
            self.peer = stack.enter_context(Nginx(CANNED_PEER))
            self.gateway = stack.enter_context(Gateway(self.database, {"service.worker_threads": self._workers,
                                                                       "logging.level": self._level, **self._settings}))
            self.company = company = Company(self.database)
            self.contract = company.add_contract("NORVATA", proxykey=self.gateway.node_key, upstream_baseurl=self.peer.url)
            self.company = company
            # All but the last are numbered apart from those that the simulators give.
            self.database.run("SELECT demo.add_station(%s, 1000000000 + n, %s) FROM generate_series(1, %s) n",
                              company.uid, {"url": self.peer.url}, self._stations - 1)
            self.station = company.add_station(url=self.peer.url)
            self.database.run(f"{ORDER_IDS_AS_GIVEN}; ANALYZE")
            self.push(stack.pop_all())
        return self

    def norvata(self, path):
        return f"{self.gateway.mount('NORVATA')}{path}?apikey={self.contract.apikey}"

    def forget_log(self):
        os.truncate(self.gateway.log_file, 0)

    def resident_mib(self):
        return int(re.search(r"VmRSS:\s*(\d+)", Path(f"/proc/{self.gateway.process.pid}/status").read_text())[1]) / 1024

    def make_look_up_constant(self):
        answer = self.database.value("SELECT get_station_opts(%s, %s)::text", self.contract.apikey, self.station.number)
        self.database.run("CREATE OR REPLACE FUNCTION get_station_opts(api_key text, station_number integer)"
                          f" RETURNS json LANGUAGE plpgsql AS $body$ BEGIN RETURN $json${answer}$json$; END $body$")

    def relayed_pings(self):
        self.forget_log()
        return wrk(f"{self.norvata('/ping')}&stationId={self.station.number}&columnId=1")

    def store_orders(self, count):
        self.database.run("""INSERT INTO orders (contract_uid, orderid, id_tvon, station_uid, station_status)
                             SELECT uid, gen_random_uuid(), id_tvon, %s, 5 FROM contracts, generate_series(1, %s)""",
                          self.station.uid, count)
        self.database.run("VACUUM ANALYZE")
        self.database.run("CHECKPOINT")

    def orders(self, completed=True):
        """Orders a second through the gateway: to their completion, or else until their pump is ready."""
        self.forget_log()
        run = uuid.uuid4().hex[:8]
        wrk(self.norvata("/order"), run, self.station.number, self.gateway.node_key if completed else "")
        wait_for(self._is_at_rest, "the gateway to finish")
        ours = (f"{run}-0000-0000-0000-000000000000", f"{run}-ffff-ffff-ffff-ffffffffffff")
        done = self.database.value("SELECT count(*) FROM orders WHERE uid BETWEEN %s AND %s AND station_status = %s",
                                   *ours, 5 if completed else 1)
        self._remove_orders(*ours)
        return done / SECONDS

    def orders_by_pgbench(self):
        """Orders a second when only the same stored functions are called, by as many clients as there are workers."""
        run = uuid.uuid4().hex[:8]
        record = {"contract_uid": self.contract.uid, "station_uid": self.station.uid, "trk": 1, "prodcod": "92", "price": 50,
                  "fuelmap": "a92", "paycode": "7", "ordervol": 10, "ordersum": 500, "station_status": 0}
        variables = {"run": run, "apikey": self.contract.apikey, "station": self.station.number, "record": json.dumps(record)}
        report = output_of([BIN / "pgbench", "--no-vacuum", "--protocol=extended", f"--client={WORKERS}", "--jobs=2",
                            f"--time={SECONDS}", f"--file={HERE / 'orders.sql'}", "--host=127.0.0.1",
                            f"--port={self.database.server.port}", f"--username={USER}",
                            *(f"--define={name}={value}" for name, value in variables.items()), self.database.name],
                           env={"PGPASSWORD": self.database.server.password})
        self._remove_orders(f"{run}-0000-0000-0000-000000000000", f"{run}-ffff-ffff-ffff-ffffffffffff")
        return float(re.search(r"tps = ([\d.]+)", report)[1])

    def refused_order_ms(self, body, count=20, credentials=None):
        """Milliseconds to refuse a Norvata order with this body, given by a partner that no contract knows, with one
        false key or with `credentials`. With one worker, each order also waits for what the one before it logs once
        it is answered."""
        given = credentials or {"params": {"apikey": "no-such-key"}, "headers": {}}
        with requests.Session() as session:
            session.trust_env = False
            url = f"{self.gateway.mount('NORVATA')}/order"
            headers = {"Content-Type": "application/json", **given["headers"]}
            started = time.perf_counter()
            for _ in range(count):
                answer = session.post(url, params=given["params"], data=body, headers=headers, timeout=60)
                if answer.status_code != 400:
                    raise RuntimeError(f"{answer.status_code}: {answer.text[:200]}")
            return (time.perf_counter() - started) / count * 1000

    def answer_ms(self, url, body, content_type, count=10, **headers):
        """Milliseconds until a POST of `body` is answered with 200, one after the other."""
        with requests.Session() as session:
            session.trust_env = False
            started = time.perf_counter()
            for _ in range(count):
                answer = session.post(url, data=body, headers={"Content-Type": content_type, **headers}, timeout=600)
                if answer.status_code != 200:
                    raise RuntimeError(f"{answer.status_code}: {answer.text[:200]}")
            return (time.perf_counter() - started) / count * 1000

    def status_form_ms(self, form):
        """The status page, asked with `form` as its body, which it does not read."""
        return self.answer_ms(f"{self.gateway.url}/status", form, "application/x-www-form-urlencoded")

    def form_pings_ms(self, form):
        """Norvata's pump status, asked with `form` as its body: each of the three names it looks up is in the query."""
        url = f"{self.norvata('/ping')}&stationId={self.station.number}&columnId=1"
        return self.answer_ms(url, form, "application/x-www-form-urlencoded")

    def station_filters_ms(self, body, count=3):
        """The console's filters of the stations, asked with `body`."""
        user = ConsoleUser(self.gateway)
        user.log_in()
        return self.answer_ms(f"{user.mount}/systypes/azs/filters", body, "application/json", count,
                              Authorization=f"Bearer {user.token}")

    def order_peak_mib(self, members, status):
        """How far the gateway's memory rose for a Norvata order with `members` on top, answered with `status`. An
        order of 401 is read and refused at once, for want of a key."""
        def post(extra, apikey, expected):
            body = {"Id": str(uuid.uuid4()), "Status": "OrderCreated", "StationExtendedId": str(self.station.number),
                    "ColumnId": 1, "FuelMarka": "a92", "PriceFuel": 50, "Litre": 10, "Sum": 500, "ContractId": "default",
                    **extra}
            url = f"{self.gateway.mount('NORVATA')}/order?apikey={apikey}"
            answer = requests.post(url, data=json.dumps(body, separators=(",", ":")),
                                   headers={"Content-Type": "application/json"}, timeout=60)
            if answer.status_code != expected:
                raise RuntimeError(f"{answer.status_code}: {answer.text[:200]}")
            wait_for(self._is_at_rest, "the gateway to finish")

        return self.gateway.peak_rise_mib(lambda: post({}, self.contract.apikey, 200),
                                          lambda: post(members, self.contract.apikey if status == 200 else "", status))

    def set_station_passwords(self, length):
        """Gives each station's host a password of `length` bytes, none of which repeat a run of another's; none for 0."""
        self.database.run("""UPDATE station_links SET params = params || jsonb_build_object('host', CASE WHEN %s = 0
                                 THEN 'h' || s.num_num || '.example'
                                 ELSE 'azs:' || left((SELECT string_agg(md5(random()::text || g), '')
                                                      FROM generate_series(0, %s / 32) g WHERE g >= 0 * s.num_num),
                                                     %s) || '@h' || s.num_num || '.example' END)
                             FROM stations s WHERE s.uid = station_links.station_uid AND station_links.id_tvon IS NULL""",
                          length, length, length)

    def add_central(self, stations):
        """A central database whose proprietor has `stations`, which a sync run imports."""
        self.central = self.postgres.create_database("central", "central")
        self.node = Node(self.gateway, self.company, self.central)
        self.central.run("SELECT demo.add_station(n, %s) FROM generate_series(900001, 900000 + %s) n",
                         self.node.proprietor, stations)

    def set_link_passwords(self, length):
        """Gives each central station's link address a password of `length` bytes, as `set_station_passwords`."""
        self.central.run("""UPDATE uremote.sd_remote_conf SET tvalue = CASE WHEN %s = 0
                                THEN 'azs' || id_shop || '.invalid'
                                ELSE 'azs:' || left((SELECT string_agg(md5(random()::text || g), '')
                                                     FROM generate_series(0, %s / 32) g WHERE g >= 0 * id_shop),
                                                    %s) || '@azs' || id_shop || '.invalid' END
                            WHERE typ = 0""", length, length, length)

    def sync_ms(self):
        """Milliseconds until a sync run of the central stations has ended."""
        started = time.perf_counter()
        status = self.node.sync("stations")
        if status != 1:
            raise RuntimeError(f"sync: {status}")
        return (time.perf_counter() - started) * 1000

    def profile_change_ms(self, password, count=5):
        """Milliseconds until a console user's profile change to `password` is answered, one after the other."""
        user = self._user = getattr(self, "_user", None) or ConsoleUser(self.gateway)
        if user.token is None:
            user.log_in()
        started = time.perf_counter()
        for _ in range(count):
            answer = user.post("/profile", {"user_id": user.id, "password": password})
            if answer.status_code != 200:
                raise RuntimeError(f"{answer.status_code}: {answer.text[:200]}")
        return (time.perf_counter() - started) / count * 1000

    def key_look_up_ms(self):
        """The look-up of the key that a station's event makes: the key without its stations."""
        plan = self.database.value("EXPLAIN (ANALYZE, FORMAT JSON) SELECT get_station_opts(%s, NULL)",
                                   self.contract.apikey)
        return plan[0]["Execution Time"]

    def order_auth_ms(self, count=20):
        """Milliseconds for a station to fetch the key of a running order, one after the other."""
        order = str(uuid.uuid4())
        self.database.run("""INSERT INTO orders (uid, contract_uid, orderid, id_tvon, station_uid, station_status)
                             SELECT %s, uid, %s, id_tvon, %s, 1 FROM contracts WHERE uid = %s""",
                          order, order, self.station.uid, self.contract.uid)
        body = json.dumps({"id": order, "orderid": order, "appName": "NORVATA"})
        try:
            return self.answer_ms(self.norvata("/order/auth"), body, "application/json", count)
        finally:
            self._remove_orders(order, order)

    def station_list_ms(self, count=5):
        """Milliseconds for a Kerova partner's first page of stations, whose look-up reads the key with every one, and
        so every station's address."""
        url = self.gateway.mount("KEROVA")
        with requests.Session() as session:
            session.trust_env = False
            if getattr(self, "_kerova_login", None) is None:
                self._kerova_login = self.company.add_contract("KEROVA", upstream_baseurl=self.peer.url).add_login()
            login, password = self._kerova_login
            token = session.post(f"{url}/auth/token", json={"login": login, "password": password}, timeout=60).json()
            headers = {"Authorization": f"Bearer {token['token']}"}
            started = time.perf_counter()
            for _ in range(count):
                answer = session.get(f"{url}/petrol-stations", headers=headers, timeout=600)
                if answer.status_code != 200:
                    raise RuntimeError(f"{answer.status_code}: {answer.text[:200]}")
            return (time.perf_counter() - started) / count * 1000

    def _is_at_rest(self):
        log = self.gateway.log()
        return log.count("Начало выполнения заказа") == log.count("Завершение обработки данных заказа")

    def _remove_orders(self, first, last):
        self.database.run("DELETE FROM orders WHERE uid BETWEEN %s AND %s", first, last)
