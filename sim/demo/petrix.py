"""A station that Petrix can look at."""

from ..petrix import Petrix
from ..station import Station


def present(stage):
    station = stage.start(Station(stage.gateway.url)).register(stage.company)
    petrix = Petrix(stage.gateway, stage.company)
    station.detailed_keys.add(petrix.apikey)
    stage.say("\nPetrix lists stations and follows their pumps. Try:")
    stage.suggest("a station, live", f"{petrix.mount}/stations/{station.number}", "-H", f"X-API-Key: {petrix.apikey}")
