#include "filters.h"

namespace tvgate::plug::dashboard {
namespace {

using namespace common::_js;

/// Unlike a list's, this body is nested, and each filter is one text.
Json order_filter_request(Json body) {
    auto request = Json::object();
    const auto take = [&](const char* group, const char* name, const std::string& fallback = {}) {
        if (auto text = _json_str_value(find(body, group), name, fallback); !text.empty()) {
            request[group][name] = std::move(text);
        }
    };
    take("interval", "begtime");
    take("interval", "endtime", now_text());
    for (const char* name : kOrderFilters) {
        take("filters", name);
    }
    return request;
}

/// The list of paths is moved out of the body, which may be long.
Json station_filter_request(Json body) {
    auto paths = find(body, "filters.path").is_array() ? std::move(body["filters"]["path"]) : Json::array();
    auto filters = Json::object();
    filters["path"] = std::move(paths);
    auto request = Json::object();
    request["filters"] = std::move(filters);
    return request;
}

/// A GET asks for all values; a POST narrows them.
Json filter_values(Exchange& call, const char* function, Json (*request_from)(Json body)) {
    if (call.request().method() == "GET") {
        return {{"data", select_value(call, fmt::format("SELECT {}('{{}}'::json)", function))}};
    }
    return data_from(call, function, request_from(posted_request(call)));
}

}  // namespace

filters::filters(kit::PluginRoot& root) : Resource(root, "/filters") {
    map("GET|POST", "/order/filters", &filters::get_order_filters);
    map("GET|POST", "/azs/filters", &filters::get_azs_filters);
}

void filters::get_order_filters() {
    serve_user("/order/filters", "Принят запрос получения фильтров заказов",
               [](Exchange& call) { return filter_values(call, "get_order_filters", order_filter_request); });
}

void filters::get_azs_filters() {
    serve_user("/azs/filters", "Принят запрос получения фильтров станций",
               [](Exchange& call) { return filter_values(call, "get_azs_filters", station_filter_request); });
}

}  // namespace tvgate::plug::dashboard
