#include "pricectl.h"

#include "SqlTemplate.h"
#include "StationLink.h"

namespace tvgate::plug::nvrx {

using namespace common::_js;

priceCtl::priceCtl(kit::PluginRoot& root) : DataApplication(root, "/pricectl") {
    map("POST", "/change", &priceCtl::post_change_price);
}

void priceCtl::post_change_price() {
    serve_data("/pricectl/change", [](Exchange& call) {
        call.log.info("Принят запрос на изменение цены товара на АЗС");
        const auto request = DataRequest::read(call);
        request.require_shop(call, Code::badJson);
        const auto articles = request.text("id_list");
        require(!articles.empty(), 400, Code::badJson, "Не указан артикул товара");
        const double price = _json_dbl_value(request.body, "price", -1);  // "inf" and "nan" give the fallback too.
        require(price >= 0, 400, Code::badJson, "Не верно указана цена товара");

        const auto config = authorise(call, request);
        const auto& station = station_block(config, request.shop);
        constexpr auto kFlag = "params.allow_pricectl";
        require(_json_bool_value(station, kFlag, _json_bool_value(config.key_block(), kFlag, true)), 403,
                Code::notAcceptable, "Выполнение операции переоценки запрещено");
        const StationLink link(config, station);
        const SqlTemplate sql(configured_template(call, config, "pricectl_change_query",
                                                  "Не указан запрос выполнения операции переоценки"));

        call.log.info("Перенаправление запроса на переоценку на АЗС='{}' АРТ.='{}' Цена='{:.6f}'", request.shop,
                      articles, price);
        auto reply = link.__forward_post_request(call, "/pricectl/forward", "/pricectl/change",
                                                 {sql.filled(request.body), request.body});
        call.log.info("Получен ответ на выполнение переоценки c АЗС='{}' АРТ='{}' : [HTTP/{}]", request.shop, articles,
                      reply.status);
        relay(call, std::move(reply));
    });
}

}  // namespace tvgate::plug::nvrx
