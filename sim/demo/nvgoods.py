"""A catalogue sync, and one goods order from the application to the counter and back."""

from ..goods_station import GoodsStation
from ..nvgoods import NvGoods, open_shop


def present(stage):
    company = stage.company.add_subsidiary()
    shop = open_shop(stage.central, company)
    station = stage.start(GoodsStation(stage.gateway.url, shop.prices)).register(company)
    app = stage.start(NvGoods(stage.gateway, company, ztr_profile=stage.gateway.write_profile(stage.central)))

    groups, goods = (app.sync(catalogue).json()["ins"] for catalogue in ("groups", "goods"))
    stage.say(f"\nNvGoods loads {groups} groups and {goods} articles, and orders two coffees at station {station.number}:")
    station.on_call = lambda call: stage.say(f"  gateway -> station   {call.path}")
    app.on_call = lambda call: stage.say(f"  gateway -> partner   {call.path} {call.json['status']}")
    stage.say("  partner -> gateway   /createGoodsOrder")
    app.create(station, "DEMO-1").raise_for_status()
    stage.say("  partner -> gateway   /confirmGoodsOrder")
    app.confirm("DEMO-1").raise_for_status()
    app.notice()
    stored = app.contract.order("DEMO-1")
    stage.say(f"  The order is stored as {stored['StationStatusName']}, for {stored['OrderSumma']} roubles. Try:")

    key = ("-H", f"X-API-Key: {app.apikey}")
    stage.suggest("the goods", f"{app.mount}/GoodsList?force=1", *key)
    stage.suggest("the stock", f"{app.mount}/gasStationGoods?gasStationId={station.number}", *key)
    stage.suggest("another order", f"{app.mount}/createGoodsOrder", *key, body=app.new_order(station, "DEMO-2"))
