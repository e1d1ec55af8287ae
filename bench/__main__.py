import re
import secrets
import sys
from pathlib import Path

from sim.nginx import Nginx

from .report import line
from .rig import (FALSE_CREDENTIALS, HOSTILE_FILTERS, HOSTILE_FORM, KEYLIKE_FORM, PLAIN_FILTERS, PLAIN_FORM, SECONDS,
                  SMALL_OBJECTS, WORKERS, Rig, chunked_ms, deep_tail_body, hostile_bodies, plain_body, side_by_side,
                  wrk)


def report(what, figures, ratio, goal):
    print(line(what, figures, ratio, goal), flush=True)


def ping():
    with Rig() as rig, Nginx("return 200;") as nginx:
        ours, theirs = side_by_side(lambda: wrk(rig.gateway.url + "/ping/l3"), lambda: wrk(nginx.url))
    report("/ping/l3 : nginx return 200", f"{ours:,.0f} : {theirs:,.0f} requests/s", ours / theirs, "at least 0.6")


def relay():
    with Rig() as rig, Nginx(f"location / {{ proxy_pass {rig.peer.url}; }}") as nginx:
        rig.make_look_up_constant()
        ours, theirs = side_by_side(rig.relayed_pings, lambda: wrk(nginx.url + "/ping"))
    report("relayed pump status : nginx proxy_pass", f"{ours:,.0f} : {theirs:,.0f} requests/s", ours / theirs, "at least 0.4")


def orders():
    with Rig() as rig:
        ours, theirs = side_by_side(rig.orders, rig.orders_by_pgbench)
    report("whole orders : pgbench", f"{ours:,.0f} : {theirs:,.0f} orders/s", ours / theirs, "at least 0.5")


def growth():
    with Rig(stations=10) as small, Rig(stations=5000) as large:
        few, many = side_by_side(small.orders, large.orders)
        report("10 : 5,000 stations, whole orders", f"{few:,.0f} : {many:,.0f} orders/s", few / many, "at most 1.25")
        few, many = side_by_side(small.key_look_up_ms, large.key_look_up_ms)
        report("5,000 : 10 stations, an event's key look-up", f"{many:.1f} : {few:.1f} ms", many / few, "none")
    with Rig() as small, Rig() as large:
        small.store_orders(1000)
        large.store_orders(1_000_000)
        few, many = side_by_side(small.orders, large.orders)
        report("1,000 : 1,000,000 stored orders", f"{few:,.0f} : {many:,.0f} orders/s", few / many, "below 2")


def networks():
    """What one order or one station costs, and a list of all stations, as the network grows."""
    with Rig(stations=10, workers=1) as small, Rig(stations=20_000, workers=1) as large:
        few, many = side_by_side(small.order_auth_ms, large.order_auth_ms)
        report("20,000 : 10 stations, an order's authorisation", f"{many:.1f} : {few:.1f} ms", many / few, "at most 1.5")
    with Rig(stations=5000, workers=1) as small, Rig(stations=20_000, workers=1) as large:
        few, many = side_by_side(small.station_list_ms, large.station_list_ms)
        report("20,000 : 5,000 stations, a station list", f"{many:.1f} : {few:.1f} ms", many / few,
               "at most 5 (linear)")


def memory():
    with Rig() as rig:
        rig.make_look_up_constant()
        served, early = 0, None
        while served < 1_000_000:
            served += rig.relayed_pings() * SECONDS
            if served >= 100_000 and not early:
                early = rig.resident_mib()
        late = rig.resident_mib()
    report("memory after 1,000,000 : 100,000 requests", f"{late:.1f} : {early:.1f} MiB with {WORKERS} workers",
           late / early, "flat, at most 64 MiB")


def refusals(rig, size):
    """The worst refused order of this size that is hostile to the mask, beside a plain one: each shape is measured in
    turn with the plain order, and the shape whose median is highest counts."""
    plain, *hostile = side_by_side(lambda: rig.refused_order_ms(plain_body(size)),
                                   *(lambda body=body: rig.refused_order_ms(body) for body in hostile_bodies(size)))
    return f"{max(hostile):.1f} : {plain:.1f} ms", max(hostile) / plain


def presented(rig, size):
    """A refused order with five false credentials and an id with a deep tail, beside a plain one with one false key."""
    plain, many = side_by_side(lambda: rig.refused_order_ms(plain_body(size)),
                               lambda: rig.refused_order_ms(deep_tail_body(size), credentials=FALSE_CREDENTIALS))
    return f"{many:.1f} : {plain:.1f} ms", many / plain


def long_value(rig, size):
    """A refused order of one byte repeated, given with a false key of 4 KiB of that byte, beside the same order given
    with a short false key: the automaton meets the whole key at every byte."""
    key = {"params": {"apikey": "a" * 4096}, "headers": {}}
    plain, long = side_by_side(lambda: rig.refused_order_ms(plain_body(size)),
                               lambda: rig.refused_order_ms(plain_body(size), credentials=key))
    return f"{long:.1f} : {plain:.1f} ms", long / plain


def presented_value():
    with Rig(workers=1) as rig:
        figures, ratio = long_value(rig, 1 << 20)
    report("1 MiB of one byte, a 4 KiB false key of it : plain", figures, ratio, "at most 2")


def with_passwords(set_passwords, measure):
    """`measure` with passwords of 1,000 bytes in the addresses, beside it without them."""
    def measured(length):
        set_passwords(length)
        return measure()
    return side_by_side(lambda: measured(1000), lambda: measured(0))


def peak_rise_mib(gateway, act):
    """How far the gateway's memory rose for `act` after a first request that reads nothing: the least of three runs,
    since whether the allocator hands over pages already resident varies from run to run."""
    return min(gateway.peak_rise_mib(lambda: gateway.get("/status"), act) for _ in range(3))


def peak_mib(gateway, act):
    """The gateway's peak resident memory while `act` ran, after a first request that reads nothing: the least of three
    runs."""
    def once():
        gateway.peak_rise_mib(lambda: gateway.get("/status"), act)
        status = Path(f"/proc/{gateway.process.pid}/status").read_text()
        return int(re.search(r"VmHWM:\s*(\d+)", status)[1]) / 1024
    return min(once() for _ in range(3))


def peak_with_passwords(gateway, set_passwords, act):
    """`peak_rise_mib` of `act` with passwords of 1,000 bytes in the addresses, beside it without them."""
    def peak(length):
        set_passwords(length)
        return peak_rise_mib(gateway, act)
    return peak(1000), peak(0)


def remembered():
    """What the log's mask remembers of a large network's addresses, and of a long password."""
    with Rig(stations=2000, workers=1) as rig:
        rig.add_central(2000)
        rig.sync_ms()
        long, plain = with_passwords(rig.set_station_passwords, rig.station_list_ms)
        report("2,000 stations' list, 1,000-byte passwords : none", f"{long:.1f} : {plain:.1f} ms", long / plain,
               "at most 2")
        long, plain = peak_with_passwords(rig.gateway, rig.set_station_passwords, rig.station_list_ms)
        report("the same, peak memory", f"{long:.1f} : {plain:.1f} MiB", long / plain, "at most 2")
        long, plain = with_passwords(rig.set_link_passwords, rig.sync_ms)
        report("a sync run of them, 1,000-byte passwords : none", f"{long:.1f} : {plain:.1f} ms", long / plain,
               "at most 2")
        long, plain = peak_with_passwords(rig.gateway, rig.set_link_passwords, rig.sync_ms)
        report("the same, peak memory", f"{long:.1f} : {plain:.1f} MiB", long / plain, "at most 2")
    sql = {"tvon.debug_sql_query": True, "tvon.debug_sql_data": True}
    with Rig(workers=1, level="debug", settings=sql) as rig:
        # Of bytes that repeat no run of twelve, as a password that a person chose is.
        password = secrets.token_hex(32 << 10)
        long, plain = side_by_side(lambda: rig.profile_change_ms(password), lambda: rig.profile_change_ms("p" * 16))
        report("a profile change at debug, 64 KiB password : 16 B", f"{long:.1f} : {plain:.1f} ms", long / plain,
               "at most 2")
        # A short password's change takes next to nothing beyond what the first request took: the whole peak counts.
        long, plain = (peak_mib(rig.gateway, lambda password=password: rig.profile_change_ms(password, 1))
                       for password in (password, "p" * 16))
        report("the same, peak resident memory", f"{long:.1f} : {plain:.1f} MiB", long / plain, "at most 2")


def mask():
    with Rig(workers=1) as rig:
        (small, small_ratio), (large, large_ratio) = refusals(rig, 256 << 10), refusals(rig, 1 << 20)
        (few, few_ratio), (many, many_ratio) = presented(rig, 256 << 10), presented(rig, 1 << 20)
    report("refused 256 KiB order, hostile to the mask : plain", small, small_ratio, "at most 2")
    report("refused 1 MiB order, hostile to the mask : plain", large, large_ratio, "at most 2")
    report("five false credentials, deep tail, 256 KiB : plain", few, few_ratio, "at most 2")
    report("five false credentials, deep tail, 1 MiB : plain", many, many_ratio, "at most 2")
    with Rig(workers=1, level="debug") as rig:
        (small, small_ratio), (large, large_ratio) = refusals(rig, 256 << 10), refusals(rig, 1 << 20)
        (few, few_ratio), (many, many_ratio) = presented(rig, 256 << 10), presented(rig, 1 << 20)
    report("the same at the level debug, 256 KiB", small, small_ratio, "at most 2")
    report("the same at the level debug, 1 MiB", large, large_ratio, "at most 2")
    report("five false credentials at the level debug, 256 KiB", few, few_ratio, "at most 2")
    report("five false credentials at the level debug, 1 MiB", many, many_ratio, "at most 2")


def hostile():
    with Rig(workers=1) as rig:
        many, plain = side_by_side(lambda: rig.form_pings_ms(HOSTILE_FORM), lambda: rig.form_pings_ms(PLAIN_FORM))
        report("a form of many fields : plain", f"{many:.1f} : {plain:.1f} ms", many / plain, "at most 2")
        many, plain = side_by_side(lambda: rig.form_pings_ms(KEYLIKE_FORM), lambda: rig.form_pings_ms(PLAIN_FORM))
        report("a form of fields like \"key\" : plain", f"{many:.1f} : {plain:.1f} ms", many / plain, "at most 2")
        many, plain = side_by_side(lambda: rig.status_form_ms(KEYLIKE_FORM), lambda: rig.status_form_ms(PLAIN_FORM))
        report("/status, with that form : plain", f"{many:.1f} : {plain:.1f} ms", many / plain, "at most 2")
        many, plain = side_by_side(lambda: rig.station_filters_ms(HOSTILE_FILTERS),
                                   lambda: rig.station_filters_ms(PLAIN_FILTERS))
        report("a console filter list of many entries : plain", f"{many:.1f} : {plain:.1f} ms", many / plain,
               "at most 2")
        whole, reading = side_by_side(lambda: rig.order_peak_mib(SMALL_OBJECTS, 200),
                                      lambda: rig.order_peak_mib(SMALL_OBJECTS, 401))
        report("peak memory of a 1 MiB order of small objects : parsing it", f"{whole:.1f} : {reading:.1f} MiB",
               whole / reading, "at most 2")


def chunks():
    """A chunked body, which nginx reads whole and decodes before it passes it on."""
    with Rig(workers=1) as rig, Nginx(f"client_max_body_size 2m; location / {{ proxy_pass {rig.peer.url}; }}") as nginx:
        ours, theirs = {}, {}
        for size in (1, 4, 64):
            ours[size], theirs[size] = side_by_side(lambda size=size: chunked_ms(rig.gateway.port, "/status", size),
                                                    lambda size=size: chunked_ms(nginx.port, "/", size))
    report("a 1 MiB body in chunks of 1 byte : nginx", f"{ours[1]:.1f} : {theirs[1]:.1f} ms", ours[1] / theirs[1],
           "at most 2")
    report("the same in chunks of 4 bytes : nginx", f"{ours[4]:.1f} : {theirs[4]:.1f} ms", ours[4] / theirs[4],
           "at most 2")
    report("the same in chunks of 64 bytes : nginx", f"{ours[64]:.1f} : {theirs[64]:.1f} ms", ours[64] / theirs[64],
           "at most 2")


MEASUREMENTS = {measure.__name__: measure
                for measure in (ping, relay, orders, growth, networks, memory, mask, presented_value, remembered, hostile,
                                chunks)}

for name in sys.argv[1:] or MEASUREMENTS:
    MEASUREMENTS[name]()
