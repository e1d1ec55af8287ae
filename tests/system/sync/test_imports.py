"""What the three imports bring into the gateway database. The gateway's pool has one connection."""

import pytest

from sim.basics import holds_part_of_a_secret, new_secret
from sim.central import Node
from sim.network import Company
from sim.norvata import Norvata
from support import includes


def stations(company):
    rows = company.database.rows("SELECT * FROM stations WHERE company_uid = %s", company.uid)
    return {row["id_shop"]: row for row in rows}


def pumps(database, number):
    return [(row["trk"], row["prodcod"]) for row in database.rows(
        "SELECT trk, prodcod FROM stations s JOIN station_config c ON c.station_uid = s.uid AND NOT c.deleted"
        " JOIN products p ON p.uid = c.prod_uid WHERE id_shop = %s ORDER BY 1, 2", number)]


def prices(database, number):
    return {row["prodcod"]: float(row["price"]) for row in database.rows(
        "SELECT prodcod, price FROM stations s JOIN station_prices c ON c.station_uid = s.uid"
        " JOIN products p ON p.uid = c.prod_uid WHERE id_shop = %s", number)}


def row_versions(database):
    """Differs after any write to what the sync fills."""
    return [database.rows(f"SELECT xmin::text, ctid::text FROM {table} ORDER BY 1, 2")
            for table in ("stations", "station_links", "station_config", "station_prices", "products")]


def test_an_imported_station_and_its_prices_reach_a_partner(node, start, gateway, company, database, log):
    norvata = start(Norvata(gateway, company))
    number = node.add_station(title="Д'Арк", doc_num=0, num_num=12)
    kinds = ("products", "stations", "prices")
    assert [node.sync(kind, root=company.path.lower()) for kind in kinds] == [1, 1, 1]

    [station] = norvata.get("/station").json()
    includes(station, Id=str(number), Name="Д'Арк АЗС 12", Address=f"Торжок, Дальняя ул., {number}", PayEnable=False,
             DateGet="06.05.2024 20:00:00", Location={"Lat": None, "Lon": None})
    assert {pump: column["Fuels"] for pump, column in station["Columns"].items()} == {"1": ["a92", "a95"], "2": ["diesel"]}
    assert {price["ProductId"]: price["Price"] for price in norvata.get("/price").json()} == {
        "a92": 51.2, "a95": 55.45, "diesel": 66.1}
    assert database.value("SELECT params FROM station_links WHERE station_uid = %s",
                          stations(company)[number]["uid"]) == {"host": f"azs{number}.invalid"}
    assert log.text.count("Всего 3; Новых 3; Обновлено 0; Ошибки 0") == 2

    before = row_versions(database)
    assert [node.sync(kind) for kind in kinds] == [1, 1, 1]
    assert row_versions(database) == before
    assert log.text.count("Новых 0; Обновлено 0; Ошибки 0") == 3


def test_the_fuel_stations_are_read_with_their_last_shift(node, central, company, database):
    rebuilt, idle, misplaced = node.add_station(), node.add_station(num_num=None), node.add_station()
    node.add_station(id_shop_type=3)
    central.run("UPDATE uremote.sd_remote_conf SET tvalue = 'north' WHERE id_shop = %s AND typ = 17", misplaced)
    assert node.sync("stations") == 1
    assert stations(company).keys() == {rebuilt, idle, misplaced}
    assert stations(company)[idle]["title"] == f"Волга АЗС {idle}"

    central.run("INSERT INTO sj_shifts VALUES (%s, 2, now()), (%s, 2, now())", rebuilt, idle)
    for kind, pump, product in [(1, 1, 92), (1, 3, 95), (1, 3, 95), (2, 4, 92), (1, 5, 0), (1, 6, 777)]:
        central.run("INSERT INTO pj_trksum VALUES (%s, 2, %s, %s, 1, %s, 1)", rebuilt, kind, pump, product)
    central.run("UPDATE sd_ident SET deleted = true WHERE id = %s", misplaced)
    assert node.sync("stations") == 1
    assert pumps(database, rebuilt) == [(1, 92), (3, 95)]
    assert pumps(database, idle) == [(1, 92), (1, 95), (2, 51)]
    assert [number for number, row in stations(company).items() if row["deleted"]] == [misplaced]


def test_the_price_that_holds_now_is_imported(node, central, database):
    number, reserved = node.add_station(), node.add_station(reserv=3)
    assert (node.sync("stations"), node.sync("prices")) == (1, 1)
    for product, price, since in [(92, 52, "-2 hours"), (92, 53, "-1 hour"), (92, 54, "1 hour"), (95, 60, "-1 hour")]:
        central.run("INSERT INTO pd_prodprices VALUES (%s, %s, %s, now() + %s::interval)", number, product, price, since)
    database.run("SELECT tvon.update_prices(json_build_array(%s))", {"id_shop": number, "prodcod": 95, "price": 61})
    assert node.sync("prices") == 1
    assert prices(database, number) == {92: 53, 95: 61, 51: 66.1}
    assert prices(database, reserved) == {}


def test_products_ignore_filters_and_stay_with_the_company_that_has_them(node, gateway, central, company, database):
    def products(owner):
        return {row["prodcod"]: row["title"] for row in database.rows(
            "SELECT prodcod, title FROM products WHERE company_uid = %s", owner.uid)}

    database.run("UPDATE products SET title = 'old' WHERE company_uid = %s", company.uid)
    subsidiary = company.add_subsidiary()
    assert Node(gateway, subsidiary, central).sync("products") == 1
    assert (products(subsidiary), set(products(company).values())) == ({98: "АИ-98"}, {"old"})
    assert node.sync("products", _com="no list", _num=1) == 1
    assert products(company) == {92: "АИ-92", 95: "АИ-95", 98: "АИ-98", 51: "ДТ"}


def test_filters_choose_stations_and_delete_no_other(node, company, database):
    operated, owned, named = node.add_station(num_exploit=-7), node.add_station(num_owner=-8), node.add_station()
    node.add_station()
    expected = set()
    for filters, number in [({"_org": "-7,-9"}, operated), ({"_own": -8}, owned), ({"_num": f"{named}, 1", "_com": ""}, named)]:
        assert (node.sync("stations", **filters), node.sync("prices", **filters)) == (1, 1)
        expected.add(number)
        assert {number for number, row in stations(company).items() if not row["deleted"]} == expected
        assert all(pumps(database, number) and prices(database, number) for number in expected)
    assert node.sync("prices", _num=named, _com=-1) == node.sync("stations", _num=named, _com=-1) == 0


def test_a_node_changes_its_own_tree_only(node, company, database, log):
    stranger, subsidiary = Company(database), company.add_subsidiary()
    foreign = node.add_station(stranger.add_station(host="theirs").number)
    before = row_versions(database)
    assert (node.sync("stations"), node.sync("prices")) == (0, 0)
    assert row_versions(database) == before

    own = node.add_station(subsidiary.add_station().number)
    assert (node.sync("stations"), node.sync("prices")) == (1, 1)
    assert log.text.count("Всего 6; Новых 0; Обновлено 3; Ошибки 3") == 2
    assert (stations(subsidiary)[own]["title"], prices(database, own)[92]) == (f"Волга АЗС {own}", 51.2)
    assert (stations(stranger)[foreign]["title"], prices(database, foreign)[92]) == (f"АЗС {foreign}", 50)


def test_a_rejected_row_costs_no_other(node, central, database, log):
    number = node.add_station()
    assert node.sync("stations") == 1
    central.run("UPDATE pj_trksum SET trk = -1 WHERE id_shop = %s AND prodcod = 51", number)
    assert node.sync("stations") == 1
    assert "Ошибка добавление записи : Строка 0:" in log.text and "Загружено 2 / 3 записей." in log.text
    assert pumps(database, number) == [(1, 92), (1, 95), (2, 51)]

    central.run("UPDATE pd_prodprices SET price = 'NaN' WHERE id_shop = %s AND prod = 92", number)
    assert node.sync("prices") == 1
    assert prices(database, number) == {95: 55.45, 51: 66.1}


def test_a_link_password_that_the_database_quotes_cut_short_stays_out_of_the_log(node, central, log):
    # PostgreSQL cuts each value of a failing row at 64 bytes, so the line holds the start of the password and no '@'.
    number, password = node.add_station(), new_secret(66)
    central.run("UPDATE uremote.sd_remote_conf SET tvalue = %s WHERE id_shop = %s AND typ = 0",
                f"http://azs:{password}@azs.example:8080", number)
    central.run("UPDATE pj_trksum SET trk = -1 WHERE id_shop = %s AND prodcod = 51", number)
    assert node.sync("stations") == 1
    failure = next(line for line in log.text.splitlines() if "Ошибка добавление записи : Строка 0:" in line)
    assert "Failing row contains" in failure and "http://azs:***..." in failure
    assert not holds_part_of_a_secret(log.text)


@pytest.mark.parametrize("address", ["azs:{}@azs.example:8080", "http://azs:O'Brien-{}@azs.example:8080",
                                     # The sync stores it trimmed, which the HTTP client would refuse as it stands.
                                     " azs:{}@azs.example:8080", "azs:{}@azs.example:8080\t", "\nazs:{}@azs.example:8080\n"])
def test_a_link_password_without_a_scheme_or_with_a_quote_stays_out_of_the_log(node, central, address, log):
    # The sync makes a station's host of a link address that has no scheme.
    number = node.add_station()
    central.run("UPDATE uremote.sd_remote_conf SET tvalue = %s WHERE id_shop = %s AND typ = 0",
                address.format(new_secret(40)), number)
    central.run("UPDATE pj_trksum SET trk = -1 WHERE id_shop = %s AND prodcod = 51", number)
    assert node.sync("stations") == 1
    assert "Ошибка добавление записи : Строка 0:" in log.text


def test_a_single_central_row_is_imported(node, central, company, log):
    number = node.add_station()
    central.run("DELETE FROM pj_trksum WHERE id_shop = %s", number)
    assert node.sync("stations") == 1
    assert "Загружено 1 / 1 записей." in log.text and number in stations(company)
