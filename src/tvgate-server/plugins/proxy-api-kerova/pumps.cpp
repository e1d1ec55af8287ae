// A station's pumps, live, with the stored names and prices of their products.

#include <map>

#include "common/text.h"
#include "kit/pump_status.h"
#include "petrol_stations.h"

namespace tvgate::plug::kerova {
namespace {

using common::_str::leading_int;
using namespace common::_js;
using namespace kit;

constexpr auto kChannel = "/petrol_stations";

using ProductsByCode = std::map<std::string, Json>;

Error unavailable(const StationUnavailable& why) {
    switch (why.reason) {
        case StationUnavailable::Reason::NotListed:
            return {404, Code::nullData, why.what()};
        case StationUnavailable::Reason::NoSystemId:
            return {500, Code::nullData, why.what()};
        case StationUnavailable::Reason::Disabled:
            return {403, Code::serviceForbidden, why.what()};
        default:
            return {403, Code::internalError, why.what()};
    }
}

ApiConfig station_configuration(Exchange& call, const std::string& apikey, const std::string& station_id) {
    ApiConfig config{.apikey = apikey, .document = {}};
    std::string unused_text;
    const int status =
        call.db.getStationApiConfig(apikey, station_id, config.document, unused_text, call.plugin.apiName());
    require(status == 200, status, Code::internalError, "Запрос не прошел проверку");
    return config;
}

/// A URL that is empty without its trailing '/' and ' ' is no refusal here: asking there fails as a transfer.
PumpSource source_of(const ApiConfig& config, const std::string& station_id) {
    try {
        return PumpSource::of(config, station_id, kLenient, EmptyUrl::Asked);
    } catch (const StationUnavailable& why) {
        throw unavailable(why);
    }
}

/// The station's refusal of the gateway's keys is not the partner's fault; a status below 400 would pass for success.
Error station_failure(int status) {
    const auto* text = "Ошибка получения состояния АЗС";
    if (status == 401 || status == 407) {
        return {500, Code::notAuthorized, text};
    }
    return {status < 400 ? 500 : status, status == 403 ? Code::serviceForbidden : Code::notAcceptable, text};
}

Json ask_station(Exchange& call, const PumpSource& source, const Json& stored, const std::string& station_id) {
    call.log.info("Запрос успешно принят для перенаправления на АЗС='{}'", station_id);
    call.log.info("Перенаправление запроса для получения состояния АЗС='{}'", station_id);
    const auto reply = source.ask(call.plugin.channel("/petrol_stations/forward"), kAllPumps);
    call.log.debug("Данные :  {}", reply.text);
    call.log.info("Получен ответ на запрос состояния состояния АЗС='{}' : [HTTP/{}]", station_id, reply.status);
    if (reply.status != 200 && reply.status != 201) {
        throw station_failure(reply.status);
    }
    call.log.debug("Данные исх:  {}", stored);
    auto state = parse(reply.text);
    require(state.has_value(), 500, Code::badJson, "Ошибка в данных состояния АЗС");
    return std::move(*state);
}

/// The stored products that the station has too.
ProductsByCode products_on_sale(const Json& stored_station, const Json& state, const std::string& currency) {
    ProductsByCode products;
    for (const auto& stored : find(stored_station, "products")) {
        const auto code = _json_str_value(stored, "code");
        const auto& reported = find(state, "products." + code);
        if (!reported.is_null() && !_json_str_value(stored, "id").empty()) {
            products[code] = offered_product(stored, currency);
            products[code]["name"] = _json_str_value(stored, "name", _json_str_value(reported, "name"));
        }
    }
    return products;
}

Json pump_list(const Json& state, const ProductsByCode& products) {
    auto pumps = Json::array();
    for (const auto& column : array_at(state, "columns")) {
        const int number = _json_int_value(column, "number", _json_int_value(column, "id", -1));
        if (number < 0) {
            continue;
        }
        const auto mode = _json_str_value(column, "mode", "prepaid");
        const bool mode_is_barred = mode == "postpaid" && !_json_bool_value(state, "postpaid", false);
        auto sold = Json::array();
        for (const auto& code : product_codes(find(column, "productIds"))) {
            if (const auto product = products.find(code); product != products.end()) {
                sold.push_back(product->second);
            }
        }
        pumps.push_back({{"number", number},
                         {"available", !mode_is_barred && _json_bool_value(column, "available", false)},
                         {"paymentMode", mode_is_barred ? "prepaid" : mode},
                         {"products", std::move(sold)}});
    }
    return pumps;
}

}  // namespace

void petrol_stations::get_petrol_stations_pumps(const std::string& station_id) {
    enum class Stage { Caller, Configuration, Station } stage = Stage::Caller;
    const auto steps = [&](Exchange& call) {
        call.log.info("Принят запрос на опрос состояния ТРК АЗС='{}'", station_id);
        const auto number = leading_int(station_id);
        require(number.has_value(), 400, Code::badRequest, "Не верно сформирован запрос");
        const auto partner = partner_of(call, required_token(call));

        stage = Stage::Configuration;
        const auto stored = stored_stations(call, partner.contract, {.limit = 1, .number = number}).front();
        require(_json_str_value(stored, "id") == station_id, 404, Code::notFound, "Не удалось получить данные по АЗС");
        const auto config = station_configuration(call, partner.apikey, station_id);
        const auto source = source_of(config, station_id);

        stage = Stage::Station;
        const auto state = ask_station(call, source, stored, station_id);
        const auto pumps = pump_list(state, products_on_sale(stored, state, currency_of(config)));
        call.answer_json(200, pumps);
        call.log.debug("Data : [ {} ]", pumps);
        call.log.info("Передача данных ответа текущего статуса ТРК АЗС='{}' : [HTTP/200]", station_id);
    };
    serve<Error>(kChannel, steps, [&](Exchange& call, const Error& error) {
        if (stage == Stage::Station) {
            call.log.error("Ошибка получения данных с АЗС='{}' : {} : [HTTP/{}]", station_id, error.what(),
                           error.response_code());
        } else {
            call.log.error("{} : запрос на опрос состояния ТРК АЗС='{}' : [HTTP/{}]", error.what(), station_id,
                           error.response_code());
        }
        if (stage != Stage::Caller) {
            call.log.debug("ответ : {}", _fallback_error(error));
        }
        call.answer_json(error.response_code(), _fallback_error(error));
    });
}

/// The state of a post-paid refuelling is not provided. Some of the letters in its log lines are Latin ones.
void petrol_stations::get_petrol_stations_pumps_num(const std::string& station_id, const std::string& pump) {
    const auto steps = [&](Exchange& call) {
        call.log.info("Принят запрос cocтояния ТРК='{}' АЗС='{}'", pump, station_id);
        required_token(call);
        require(leading_int(station_id).has_value(), 400, Code::badValue,
                "Не верно задано значение идентификатора АЗС");
        require(leading_int(pump).has_value(), 400, Code::badValue, "Не верно задано значение номера ТРК");
        call.log.info("Ответ на запрос сoстояния ТРК='{}' АЗС='{}' : [HTTP/500]", pump, station_id);
        call.answer_json(500, _fallback_error({500, Code::internalError, "Не удалось получить данные"}));
    };
    serve<Error>(kChannel, steps, [&](Exchange& call, const Error& error) {
        call.log.error("{} : запрос cocтояния ТРК='{}' АЗС='{}' : [HTTP/{}]", error.what(), pump, station_id,
                       error.response_code());
        call.answer_json(error.response_code(), _fallback_error(error));
    });
}

}  // namespace tvgate::plug::kerova
