#include "order.h"

#include "ListRequest.h"
#include "filters.h"
#include "order_records.h"

namespace tvgate::plug::dashboard {
namespace {

using common::_js::_json_str_value;
using common::except::require;

constexpr auto kBadUpdate = "Данные обновления некорректны";

bool is_refusal(const Json& result) {
    return data::is_error_object(result) || !_json_str_value(result, "errmsg").empty();
}

}  // namespace

order::order(kit::PluginRoot& root) : Resource(root, "/order") {
    map("GET|POST", "", &order::get_orders_list);
    map("POST", "/update", &order::update_order);
    map("POST", "/create", &order::create_order);
}

void order::get_orders_list() {
    serve_user("/order", "Принят запрос получения данных заказов", [](Exchange& call) {
        ListRequest request(call, "timereg");
        request.add_text("interval", "begtime");
        request.add_text("interval", "endtime", now_text());
        request.add_text("filters", "search");
        for (const char* name : kOrderFilters) {
            request.add_list_filter(name);
        }
        return data_from(call, "get_order_list3", request.json());
    });
}

void order::update_order() {
    serve_user("/order/update", "Принят запрос обновления заказа", [](Exchange& call) -> Json {
        const auto [result, count] =
            select(call, {"SELECT order_update1($1::json, json_build_object())", update_record(call.body().json)});
        call.log.debug("JOUT = {}", result.is_null() ? Json::object() : result);
        require(count > 0, 404, kBadUpdate);
        const auto complaint = _json_str_value(result, "errmsg");
        require(!is_refusal(result), 400, complaint.empty() ? kBadUpdate : complaint);
        return {{"msg", "Данные обновлены"}};
    });
}

void order::create_order() {
    serve_user("/order", "Принят запрос создания заказа", [](Exchange& call) {
        const auto [result, count] = select(
            call, {"SELECT order_create1($1::json, json_build_object())", create_record(call.body().json, call.log)});
        require(count > 0 && !result.is_null(), 404, kNoData);
        return is_refusal(result) ? result : Json{{"msg", "Заказ создан"}};
    });
}

}  // namespace tvgate::plug::dashboard
