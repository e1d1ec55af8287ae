import pytest

from sim.goods_station import GoodsStation
from sim.nvgoods import NvGoods, open_shop


@pytest.fixture
def shop(central, company):
    return open_shop(central, company)


@pytest.fixture
def station(start, gateway, company, shop):
    return start(GoodsStation(gateway.url, shop.prices)).register(company)


@pytest.fixture
def new_app(start, gateway, central):
    return lambda company: start(NvGoods(gateway, company, send_pause=0, ztr_profile=gateway.write_profile(central)))


@pytest.fixture
def app(new_app, company):
    return new_app(company)


@pytest.fixture
def refusal():
    """The status and text of an answer, which must be a goods error block."""
    def read(answer):
        assert answer.headers["Content-Type"] == "application/json"
        assert answer.json()["error"]["code"] == answer.status_code
        return answer.status_code, answer.json()["error"]["descriprion"]
    return read


@pytest.fixture
def recorded(log):
    """Waits until this many reports of a station are in the order and its history."""
    return lambda count: log.wait_for("Запись истории выполнения заказа - [OK]", count)


@pytest.fixture
def order(app, station, recorded):
    """Order G-1, as stored once its two coffees are reserved."""
    assert app.create(station).status_code == 200
    recorded(1)
    return app.contract.order("G-1")


@pytest.fixture
def history(database):
    return lambda order: database.rows("SELECT * FROM order_history WHERE order_uid = %s ORDER BY id", order["id"])
