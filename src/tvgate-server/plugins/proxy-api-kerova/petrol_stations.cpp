#include "petrol_stations.h"

#include <cmath>

#include "common/text.h"

namespace tvgate::plug::kerova {
namespace {

using common::_str::leading_int;
using namespace common::_js;
using namespace kit;

constexpr auto kChannel = "/petrol_stations";

/// $1 company, $2 service, $3 offset, $4 limit, $5 a station's number or NULL. Prices are in kopecks.
constexpr auto kStations = R"(
    WITH c AS (
        SELECT * FROM get_company_childs($1)
    ), sl AS (
        SELECT s.uid, s.company_uid, s.id_shop, s.pos_lat, s.pos_lon, c._title as brandname,
               COALESCE(s.title, 'АЗС N' || s.num_num::text) as title,
               COALESCE(s.addr, s.country || ',' || s.city || ',' || s.street || ',' || s.zip, '') as addr
          FROM c JOIN stations s ON s.company_uid = c._uid
         WHERE s.deleted IS NOT TRUE AND ($5::integer IS NULL OR s.id_shop = $5)
         ORDER BY s.id_shop OFFSET greatest($3, 0) LIMIT $4
    ), sold AS (
        SELECT DISTINCT ON (sl.uid, p.uid) sl.uid, m.prodmap,
               json_build_object('id', m.prodmap::text, 'name', COALESCE(m.title, p.title),
                                 'code', p.prodcod::integer, 'price', (sp.price * 100)::integer) as jprd
          FROM sl
          JOIN station_config cf ON cf.station_uid = sl.uid AND cf.deleted IS NOT TRUE
          JOIN station_prices sp ON sp.station_uid = sl.uid AND sp.prod_uid = cf.prod_uid AND sp.deleted IS NOT TRUE
          JOIN products p ON p.uid = cf.prod_uid AND p.deleted IS NOT TRUE AND p.enabled IS NOT FALSE
          JOIN c ON c._uid = p.company_uid
          JOIN prodmaps m ON m.prod_uid = p.uid AND m.id_tvon = $2
    )
    SELECT json_agg(json_build_object(
               'id', sl.id_shop::text, 'brand', sl.brandname, 'companyId', sl.company_uid::text, 'name', sl.title,
               'lat', sl.pos_lat::numeric, 'lon', sl.pos_lon::numeric, 'address', sl.addr,
               'products', COALESCE(cpl.prd, '[]')) ORDER BY sl.id_shop) as cfg
      FROM sl
      LEFT JOIN (SELECT uid, json_agg(jprd ORDER BY prodmap) as prd FROM sold GROUP BY uid) cpl ON cpl.uid = sl.uid)";

data::Query __get_station_conf_query(const Contract& contract, const StationChoice& choice) {
    return company_stations(kStations, contract, choice.offset, choice.limit, choice.number);
}

Json petrol_station(const Json& stored, const std::string& currency) {
    auto products = Json::array();
    for (const auto& product : find(stored, "products")) {
        products.emplace_back(offered_product(product, currency))["vatRate"] = 0;
    }
    return {{"stationId", _json_str_value(stored, "id")},
            {"name", _json_str_value(stored, "name")},
            {"fullAddress", _json_str_value(stored, "address")},
            {"location",
             {{"longitude", _json_dbl_value(stored, "lon", 0)}, {"latitude", _json_dbl_value(stored, "lat", 0)}}},
            {"brand", {{"code", _json_str_value(stored, "companyId")}, {"name", _json_str_value(stored, "brand")}}},
            {"fuelProducts", std::move(products)}};
}

/// The bearer check, and then the caller's stations in the partner's form.
Json stations_of_caller(Exchange& call, const StationChoice& choice) {
    const auto partner = partner_of(call, required_token(call));
    ApiConfig config{.apikey = partner.apikey, .document = {}};
    // Only the key's settings are read of it: with the one station that a request names, else alone. The list's own
    // query reads the stations.
    const int status = call.db.getKeyParams(config.apikey, choice.number ? std::to_string(*choice.number) : "",
                                            config.document, call.plugin.apiName());
    if (status != 200) {
        call.log.debug("Ошибка запроса параметров АЗС в БД [HTTP/{}]", status);
        // A failure of the database is the gateway's: the partner is to ask again, not to take its key for wrong.
        require(status < 500, status, Code::dbQueryError, "Не удалось получить параметры обслуживания по договору");
        throw Error(404, Code::dbNoDataFound, "Не удалось получить параметры обслуживания по договору");
    }
    auto stations = Json::array();
    for (const auto& stored : stored_stations(call, partner.contract, choice)) {
        stations.push_back(petrol_station(stored, currency_of(config)));
    }
    return stations;
}

}  // namespace

Json stored_stations(Exchange& call, const Contract& contract, const StationChoice& choice) {
    auto stations = refused_as(500, Code::dbQueryError,
                               [&] { return select_json_if_any(call, __get_station_conf_query(contract, choice)); });
    require(!stations.empty(), 404, Code::dbNoDataFound, "Данные отсутствуют");
    return stations;
}

Json offered_product(const Json& stored, const std::string& currency) {
    Json price{{"currency", currency}};
    if (const auto kopecks = common::_str::leading_number(_json_str_value(stored, "price"))) {
        price["amount"] = std::round(*kopecks) / 100;
    }
    return {{"productId", _json_str_value(stored, "id")},
            {"name", _json_str_value(stored, "name")},
            {"price", std::move(price)}};
}

std::string currency_of(const ApiConfig& config) {
    return _json_str_value(config.params(), "currency", "RUB");
}

petrol_stations::petrol_stations(PluginRoot& root) : SubApplication(root, "/petrol-stations") {
    map("GET", "", &petrol_stations::get_petrol_stations_list);
    map("GET", web::pattern{R"(/(\d+))"}, &petrol_stations::get_petrol_stations_id);
    map("GET", web::pattern{R"(/(\d+)/pumps)"}, &petrol_stations::get_petrol_stations_pumps);
    map("GET", web::pattern{R"(/(\d+)/pumps/(\d+)/postpaid/state)"}, &petrol_stations::get_petrol_stations_pumps_num);
}

void petrol_stations::get_petrol_stations_list() {
    const auto steps = [](Exchange& call) {
        StationChoice page;
        page.limit = leading_int(call.query("limit")).value_or(page.limit);
        page.offset = leading_int(call.query("offset")).value_or(page.offset);
        call.log.info("Принят запрос о данных cети АЗС ( показать: {} стр: {}", page.limit,
                      page.limit == 0 ? 0 : std::int64_t{page.offset} / page.limit);
        const auto stations = stations_of_caller(call, page);
        call.log.info("Ответ на запрос о данных cети АЗС : [HTTP/200]");
        call.answer_json(200, stations);
    };
    serve<Error>(kChannel, steps, [](Exchange& call, const Error& error) {
        call.log.error("{} : запрос о данных cети АЗС : [HTTP/{}]", error.what(), error.response_code());
        call.answer_json(error.response_code(), _fallback_error(error));
    });
}

void petrol_stations::get_petrol_stations_id(const std::string& station_id) {
    const auto steps = [&](Exchange& call) {
        call.log.info("Принят запрос о конфигурации АЗС='{}'", station_id);
        const auto number = leading_int(station_id);
        require(number.has_value(), 400, Code::badRequest, "Запрос сформирован неверно");
        const auto stations = stations_of_caller(call, {.number = number});
        call.log.info("Ответ на запрос конфигурации АЗС='{}' : [HTTP/200]", station_id);
        call.answer_json(200, stations.front());
    };
    serve<Error>(kChannel, steps, [&](Exchange& call, const Error& error) {
        call.log.error("{} : запрос о конфигурации АЗС='{}' : [HTTP/{}]", error.what(), station_id,
                       error.response_code());
        call.answer_json(error.response_code(), _fallback_error(error));
    });
}

}  // namespace tvgate::plug::kerova
