"""The look-ups by API key and by company."""

import json

import pytest

from sim.basics import new_secret
from support import Probe, includes


def statuses(probe, **arguments):
    found = tuple(look_up(**arguments).result
                  for look_up in (probe.getApiParams, probe.getStationParams, probe.getStationApiConfig))
    # The key read with one station, or alone, is refused as the key with all its stations is.
    assert probe.getKeyParams(**arguments).result == found[0]
    return found


def test_a_key_sees_the_stations_of_its_own_company_tree(probe, company):
    subsidiary = company.add_subsidiary()
    above, below = company.add_station(host="above"), subsidiary.add_station(host="below")
    whole, part = company.add_contract("PROBE").apikey, subsidiary.add_contract("PROBE").apikey

    assert probe.getApiParams(key=whole).out[whole]["Stations"].keys() == {str(above.number), str(below.number)}
    for key, station, seen in [(whole, below.number, {str(below.number): below.uid}), (whole, "", {}), (whole, "x", {}),
                               (part, above.number, {})]:
        block = probe.getKeyParams(key=key, station=str(station)).out[key]
        assert (block["Stations"], block["StationIds"].keys()) == (seen, set(seen.values()))
    assert probe.getStationParams(key=part, station=str(above.number)).out[part]["Stations"] == {}
    block = probe.getStationParams(key=whole, station=str(below.number), api="PROBE").out[whole]["StationIds"][below.uid]
    includes(block, Enable=True, params={"host": "below", "Enable": True})
    assert block["Config"]["Pumps"] == {"1": [92, 95], "2": [51, 95]}
    includes(block["Config"]["mapProducts"]["diesel"], prodCode="51", price=64.1)


def test_refusals_of_keys_and_station_ids(probe, company):
    key = company.add_contract("PROBE").apikey
    assert statuses(probe, key="", station="1") == (401, 401, 401)
    assert statuses(probe, key=new_secret(), station="1") == (404, 404, 500)
    assert statuses(probe, key=key, station="1", api="probe") == (401, 407, 407)
    assert statuses(probe, key=key + "\0", station="1") == (400, 500, 500)
    for station in ("", "x", "1 OR 1=1", "99999999999"):
        assert statuses(probe, key=key, station=station) == (200, 500, 500)


@pytest.mark.parametrize("switch_off, reason", [
    ("UPDATE contracts SET key_enabled = false WHERE company_uid = %s", ""),
    ("UPDATE contracts SET enabled = false WHERE company_uid = %s", "Договор Договор Probe отключен от платежной системы"),
    ("UPDATE companies SET enabled = false WHERE uid = %s",
     "Организация Тверская топливная компания отключена от платежной системы"),
])
def test_a_disabled_key_is_refused_with_the_reason(probe, database, company, switch_off, reason):
    key = company.add_contract("PROBE").apikey
    database.run(switch_off, company.uid)
    assert statuses(probe, key=key, station="1") == (403, 403, 403)
    assert probe.getStationApiConfig(key=key, station="1").text == "Обслуживание платежной системы отключено : " + reason


def test_configurations_of_other_databases(own_gateway, own_database):
    own_database.run("""
        CREATE TABLE canned AS SELECT NULL::json AS value;
        CREATE OR REPLACE FUNCTION get_apikey_opts(api_key text) RETURNS json RETURN (TABLE canned);
        CREATE OR REPLACE FUNCTION get_station_opts(api_key text, station_number integer) RETURNS json RETURN (TABLE canned)""")
    probe = Probe(own_gateway(own_database))
    sound = {"api": {"api": "X"}, "ContractId": "c", "CompanyId": "o", "Enable": True}
    for value, expected in [
        ([{"K": sound}], (200, 200, 200)),
        ([{"K": {**sound, "Company": {"Enable": False}}}], (200, 200, 200)),
        ([], (401, 401, 404)),
        ([{}, {"K": sound}], (401, 401, 404)),
        ({"K": sound}, (500, 500, 500)),
        ([{"K": {**sound, "api": None}}], (401, 407, 407)),
        ([{"K": {**sound, "ContractId": ""}}], (401, 407, 407)),
        ([{"K": {**sound, "CompanyId": 5}}], (200, 407, 407)),
        ([{"K": {**sound, "Enable": 1}}], (200, 403, 403)),
    ]:
        own_database.run("UPDATE canned SET value = %s", json.dumps(value))
        assert statuses(probe, key="K", station="1") == expected, value


# Only a statement that the database refused for what it was given is the caller's fault; a station sends again on 5xx.
@pytest.mark.parametrize("state, status", [
    ("P0001", 400), ("22P02", 400), ("22021", 400), ("23505", 400),
    ("40001", 500), ("40P01", 500), ("57014", 500), ("53100", 500), ("55P03", 500), ("XX000", 500), ("42883", 500),
])
def test_a_failing_query_is_refused_as_the_look_up_reads_it(own_gateway, own_database, state, status):
    for function in ("get_apikey_opts(api_key text)", "get_station_opts(api_key text, station_number integer)",
                     "get_station_apiconf(api_key text, station_number integer)"):
        own_database.run(f"CREATE OR REPLACE FUNCTION {function} RETURNS json LANGUAGE plpgsql"
                         f" AS $$ BEGIN RAISE EXCEPTION 'probe' USING ERRCODE = '{state}'; END $$")
    assert statuses(Probe(own_gateway(own_database)), key="K", station="1") == (status, 500, 500)


def test_a_company_is_found_by_path_or_by_uid(probe, company):
    assert probe.getCompanyParams(key=company.path).out == probe.getCompanyParams(key=company.uid, by_uid=True).out
    assert probe.getCompanyParams(key=company.path).out[company.uid]["Name"] == company.name
    for key, status in (("", 400), ("nobody", 500)):
        refused = probe.getCompanyParams(key=key)
        assert (refused.result, refused.out) == (status, {})
