#include "proxyNvGoodsApi.h"

#include "GoodsImage.h"
#include "GoodsList.h"
#include "StationGoodsList.h"
#include "StationGoodsOrder.h"
#include "callbacks.h"
#include "common/secrets.h"
#include "kit/version.h"
#include "syncGoods.h"

namespace tvgate::plug::nvgoods {

constexpr kit::Identity kIdentity{"NVGOODS", "Продажа товаров через Моб.приложение Норвата", "0.1.0"};

using kit::version;

/// "/ping": the plug-in is there. It asks neither a station nor the database.
class ping : public kit::SubApplication {
public:
    explicit ping(kit::PluginRoot& root) : SubApplication(root) {
        map("GET|POST", "", &ping::get_ping);
        map("GET", "/l3", &ping::get_l3_ping);
    }

private:
    void get_ping() { serve("/ping", acknowledge); }
    void get_l3_ping() { serve("/ping/l3", acknowledge); }

    static void acknowledge(kit::Exchange& call) {
        common::secrets::refuse_offered();  // It looks up no credential.
        call.log.info("Принят запрос на проверку доступности платежной системы");
        call.answer(200);
    }
};

proxyNvGoodsApi::proxyNvGoodsApi(const Host& host) : PluginRoot(host, kIdentity) {
    attach<ping>("/ping", *this);
    attach<GoodsGroups>("/GoodsGroups", *this);
    attach<GoodsList>("/GoodsList", *this);
    attach<GoodsImage>("/getGoodsImage", *this);
    attach<StationGoodsList>("/gasStationGoods", *this);
    attach<StationGoodsOrderCreate>("/createGoodsOrder", *this);
    attach<StationGoodsOrderConfirm>("/confirmGoodsOrder", *this);
    attach<StationGoodsOrderCancel>("/cancelGoodsOrder", *this);
    attach<StationGoodsOrderReturn>("/returnGoodsOrder", *this);
    attach<StationGoodsOrderStatus>("/statusGoodsOrder", *this);
    mount("/cb", attach<callback>("/callback", *this));
    attach<syncGoods>("/sync", *this);
    attach<version>("/version", *this);
}

}  // namespace tvgate::plug::nvgoods

TVGATE_PLUGIN(tvgate::plug::nvgoods::proxyNvGoodsApi)
