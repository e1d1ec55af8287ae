#include "StationGoodsList.h"

#include "StationLink.h"
#include "common/text.h"
#include "proxyNvGoodsApi.h"

namespace tvgate::plug::nvgoods {
namespace {

using namespace common::_js;

constexpr Route kRoute{"/gasStationGoods",
                       "Принят запрос на получение остатков Товаров на АЗС",
                       {"Ответ на запрос получения остатков Товаров на АЗС"}};

constexpr StationOperation kStock{.url = proxyNvGoodsApi::get_forward_api_goodsList_url,
                                  .settings = "stationGoods",
                                  .sending_line = "Перенаправление запроса получения остатков Товаров на АЗС",
                                  .repeat_line = "Повторное перенаправление запроса получения остатков Товаров на АЗС",
                                  .no_answer = "Ошибка соединения с АЗС",
                                  .least_attempts = 1,
                                  .reads_ip_fwd_protocol = false};

Json enabled_pay_codes(const Json& payments) {
    require(payments.is_object(), 403, "Не удалось получить данные по договору оказания услуг/(Виду Оплаты)");
    auto codes = Json::array();
    for (const auto& payment : payments) {
        const auto code = common::_str::leading_int(_json_str_value(payment, "payCode"));
        if (code && _json_bool_value(payment, "Enable", false)) {
            codes.push_back(*code);
        }
    }
    return codes;
}

}  // namespace

void StationGoodsList::get_gasStationGoods() {
    handle(kRoute, [](Call& call) {
        call.station_id = call.query("gasStationId");
        if (call.is_post()) {
            call.station_id = _json_str_value(call.json_body(), "gasStationId", call.station_id);
        }
        require(!call.station_id.empty(), 400, "Не задан идентификатор АЗС");
        const auto link = StationLink::open(call);
        auto stock = link.ask(call, kStock,
                              {{"x-request-id", call.request_id}, {"payments", enabled_pay_codes(link.payments())}});
        call.reply(stock.status, std::move(stock.answer));
    });
}

}  // namespace tvgate::plug::nvgoods
