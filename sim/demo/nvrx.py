"""The Nvrx customer changes a price at a station, and finds it in the station's dump but not in the central one."""

from ..nvrx import Nvrx
from ..nvrx_station import SqlStation, create_station_database


def present(stage):
    station = stage.start(SqlStation(stage.gateway.url, create_station_database(stage.postgres))).register(stage.company)
    stage.central.run("SELECT demo.add_station(%s, 0)", station.number)
    nvrx = Nvrx(stage.gateway, stage.company, stage.central)
    nvrx.log_in().raise_for_status()

    product, price = 92, 51.9
    stage.say(f"\nNvrx changes the price of product {product} at station {station.number} to {price}, and takes two"
              " dumps of prices:")
    nvrx.change_price(station.number, id_list=str(product), price=price).raise_for_status()
    at_station, central = (last_price(nvrx.dump(station.number, **where), product) for where in ({"fwd": 1}, {}))
    stage.say(f"  The station's dump, of its own prices: the last for product {product} is {at_station}")
    stage.say("  The central database's dump, of its own record, which the change did not reach:"
              f" the last for product {product} is {central}. Try:")
    stage.suggest("the central database's dump", f"{nvrx.mount}/batch/get?type=prices",
                  "-H", f"Authorization: Bearer {nvrx.token}", body={"shop": station.number, "start": "2024-01-01"})


def last_price(dump, product):
    dump.raise_for_status()
    return [row["price"] for row in dump.json() if row["prodcod"] == product][-1]
