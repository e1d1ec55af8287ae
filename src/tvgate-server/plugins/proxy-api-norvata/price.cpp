#include "price.h"

#include "common/text.h"
#include "kit/contract.h"

namespace tvgate::plug::norvata {
namespace {

/// $1 company, $2 service, $3 station numbers or NULL, $4 whether to list products that no pump has.
constexpr auto kPriceList = R"(
    SELECT json_agg(t.jdata ORDER BY t.id_shop, t.prodmap) as pData
      FROM (SELECT s.id_shop, m.prodmap,
                   jsonb_build_object(
                       'StationId', s.id_shop::text, 'ProductId', m.prodmap::text, 'Price', round(pr.price, 2),
                       'PriceDate', to_char(COALESCE(pr.timeget, pr.timeset), 'dd.mm.yyyy hh24:mi:ss'))
                   || jsonb_strip_nulls(jsonb_build_object('ProductTitle', pr.prod_title, 'ProductName', pr.prod_name))
                       as jdata
              FROM get_company_childs($1) c
              JOIN stations s ON s.company_uid = c._uid
              JOIN station_prices pr ON pr.station_uid = s.uid
              JOIN products p ON p.uid = pr.prod_uid
              JOIN prodmaps m ON m.prod_uid = p.uid AND m.id_tvon = $2
             WHERE ($3::integer[] IS NULL OR s.id_shop = ANY ($3))
               AND ($4 OR EXISTS (SELECT FROM station_config cf WHERE cf.station_uid = s.uid AND cf.prod_uid = p.uid))
           ) t)";

}  // namespace

price::price(kit::PluginRoot& root) : StationDirectory(root, "/price") {
    map("GET|POST", "", &price::get_price);
    map("GET|POST", "/fwd_request", &price::get_forward_price);
    map("GET|POST", "/cb_request", &price::get_callback_price);
}

void price::get_price() {
    serve("/prices", [](kit::Exchange& call) {
        call.log.info("Принят запрос на получение прайслиста");
        const auto contract = kit::contract_of_key(call, call.parameter("apikey"));
        const bool show_all = common::_str::str2bool(call.parameter("_showall"));
        call.answer_json(
            200, kit::select_json(call, kit::company_stations(kPriceList, contract, station_filter(call), show_all)));
    });
}

}  // namespace tvgate::plug::norvata
