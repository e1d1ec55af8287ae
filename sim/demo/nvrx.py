"""The Nvrx customer changes a price at a station and finds it in a dump."""

from ..nvrx import Nvrx
from ..nvrx_station import SqlStation, create_station_database


def present(stage):
    station = stage.start(SqlStation(stage.gateway.url, create_station_database(stage.postgres))).register(stage.company)
    stage.central.run("SELECT demo.add_station(%s, 0)", station.number)
    nvrx = Nvrx(stage.gateway, stage.company, stage.central)
    nvrx.log_in().raise_for_status()
    stage.export(NVRX_LOGIN=nvrx.login, NVRX_PASSWORD=nvrx.password, NVRX_STATION=station.number)

    stage.say(f"\nNvrx changes a price at station {station.number}, and takes a dump of its prices:")
    nvrx.change_price(station.number, id_list="92", price=51.9).raise_for_status()
    dump = nvrx.dump(station.number, fwd=1)
    dump.raise_for_status()
    stage.say("  the last is {price} for product {prodcod}".format(**dump.json()[-1]))
    stage.suggest("the same dump from the central database", f"{nvrx.mount}/batch/get?type=prices",
                  "-H", f"Authorization: Bearer {nvrx.token}", body={"shop": station.number, "start": "2024-01-01"})
