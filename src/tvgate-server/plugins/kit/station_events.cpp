#include "kit/station_events.h"

#include "common/dates.h"
#include "common/exceptions.h"
#include "common/secrets.h"
#include "common/text.h"
#include "kit/order_keys.h"

namespace tvgate::plug::kit {
namespace {

using common::except::require;
using namespace common::_js;

constexpr auto kNotAuthorised = "Ошибка авторизации статуса выполнения заказа";
constexpr auto kWrongOrderId = "Не верно задан идентификатор заказа для приложения";

}  // namespace

StationEvent StationEvent::read(Exchange& call, std::string_view unreadable) {
    auto [body, error] = call.body();
    require(error == Body::kNone, 400, unreadable);
    require(!body.is_null(), 412, "Неверные данные статуса выполнения заказа");
    auto apikey = _json_str_value(body, "apikey", call.query("apikey"));
    // The key that the route reads, in the body or the query, among the request's own: once it is looked up, a key
    // in another of their places is the caller's word. The body may quote it.
    common::secrets::offer(apikey);
    keep_order_key(_json_str_value(body, "id"));  // The station may quote it.
    call.log.debug("Данные статуса выполнения заказа : {}", body);
    return {.body = std::move(body), .apikey = std::move(apikey)};
}

std::string StationEvent::text(std::string_view name, const std::string& fallback) const {
    return _json_str_value(body, name, fallback);
}

std::string StationEvent::text_or(std::string_view name, const std::string& fallback) const {
    auto given = text(name);
    return given.empty() ? fallback : given;
}

double StationEvent::time_utc() const {
    const double time = _json_dbl_value(body, "TimeUTC", 0);
    return common::_str::tojson_gmtime(time, common::_str::prec_seconds).empty() ? 0 : time;
}

void StationEvent::require_apikey() const {
    require(!apikey.empty(), 401, kNotAuthorised);
}

void StationEvent::require_sender(const PluginRoot& plugin) const {
    require_apikey();
    require(plugin.is_node_key(text("proxykey")), 401, kNotAuthorised);
}

void StationEvent::require_id() const {
    require(!id().empty(), 400, "Не указан системный идентификатор заказа");
}

void StationEvent::require_addressed_to(const PluginRoot& plugin) const {
    require(text_or("appName", plugin.apiName()) == plugin.apiName(), 400, "Не верно указана платежная система");
}

double StationEvent::volume_reading() const {
    require(!text("vol").empty(), 400, "Не указаны данные счетчика налива");
    const double litres = common::_str::leading_number(text("vol")).value_or(-1);
    require(litres >= 0, 400, "Не верно указано значение счетчика налива");
    return litres;
}

ApiConfig StationEvent::configuration(Exchange& call) const {
    return ApiConfig::of_key(call, apikey, "Запрос не прошел проверку");
}

std::string stored_order_id(const Json& stored, const std::string& named) {
    auto id = _json_str_value(stored, "orderid", named);
    require(!id.empty(), 400, "Не указан идентификатор заказа для приложения");
    require(named.empty() || named == id, 400, kWrongOrderId);
    return id;
}

std::string confirmed_order_id(const Json& stored, const std::string& named) {
    auto id = stored_order_id(stored, named);
    require(!named.empty(), 400, kWrongOrderId);
    return id;
}

Json store_order_end(Exchange& call, const Json& record) {
    Json updated;
    common::except::require_ok(call.db.runOrderUpdate(record, nullptr, updated), "ошибка выполнения запроса БД");
    return updated;
}

std::string event_destination(const ApiConfig& config) {
    auto url = config.partner_base_url();
    require(_json_int_value(config.key_block(), "api.Id", -1) >= 0, 400,
            "Не определен идентификатор платежной системы");
    return url;
}

OrderLookUp look_up_order(Exchange& call, const ApiConfig& config, const std::string& id) {
    using enum OrderLookUp::Result;
    Json order;
    if (const int status = call.db.getOrderData(id, order); status != 200) {
        return {.result = status == 500 ? Failed : Missing, .order = {}};
    }
    if (!config.owns(order)) {
        return {.result = Foreign, .order = {}};
    }
    return {.result = Found, .order = std::move(order)};
}

Json load_own_order(Exchange& call, const ApiConfig& config, const std::string& id) {
    auto [result, order] = look_up_order(call, config, id);
    require(result == OrderLookUp::Result::Found, result == OrderLookUp::Result::Failed ? 500 : 400,
            "Данные заказа не найдены");
    return std::move(order);
}

}  // namespace tvgate::plug::kit
