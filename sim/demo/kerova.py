"""One prepaid order, through to its receipt."""

from ..kerova import Kerova
from ..station import Station


def present(stage):
    station = stage.start(Station(stage.gateway.url)).register(stage.company)
    kerova = stage.start(Kerova(stage.gateway, stage.company))
    station.detailed_keys.add(kerova.apikey)

    kerova.order(station, "DEMO-1").raise_for_status()
    receipt = kerova.event("processed")["receipt"]
    stage.say(f"\nKerova has prepaid {receipt['amount']['amount']} roubles and got a receipt for {receipt['quantity']} l. Try:")
    stage.suggest("the pumps", f"{kerova.mount}/petrol-stations/{station.number}/pumps", "-H", f"Authorization: Bearer {kerova.token}")
