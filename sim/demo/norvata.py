"""One refuelling order, from the partner to the pump and back."""

from ..norvata import Norvata
from ..station import Station


def present(stage):
    station = stage.start(Station(stage.gateway.url)).register(stage.company)
    norvata = stage.start(Norvata(stage.gateway, stage.company))

    stage.say(f"\nNorvata orders 10 l of АИ-92 at pump 1 of station {station.number}:")
    station.on_call = lambda call: stage.say(f"  gateway -> station   {call.path}")
    station.on_report = lambda path, status: stage.say(f"  station -> gateway   {path}: {status}")
    norvata.on_call = lambda call: stage.say(f"  gateway -> partner   {call.path} {call.json.get('litre', '')}")
    station.nozzle.clear()
    stage.say("  partner -> gateway   /order")
    norvata.order(station, "DEMO-1").raise_for_status()
    norvata.notice("fueling")
    station.nozzle.set()
    norvata.notice("completed")
    station.wait_idle()
    stored = norvata.contract.order("DEMO-1")
    stage.say(f"  The order is stored as {stored['StationStatusName']}, with {stored['volcompleted']} l. Try:")

    key = f"apikey={norvata.apikey}"
    stage.suggest("that order", f"{norvata.mount}/order/DEMO-1?{key}")
    stage.suggest("the pumps", f"{norvata.mount}/ping?{key}&stationId={station.number}")
    stage.suggest("another order", f"{norvata.mount}/order?{key}", body=norvata.new_order(station, "DEMO-2"))
