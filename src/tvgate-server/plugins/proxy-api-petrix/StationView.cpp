#include "StationView.h"

#include "kit/Station.h"

namespace tvgate::plug::petrix {
namespace {

using namespace common::_js;

Json cached_product(const Json& stored) {
    Json product{{"price", _json_int_value(stored, "price", 0)}};
    for (const char* name : {"id", "name", "grade"}) {
        set_unless_empty(product, name, _json_str_value(stored, name));
    }
    return product;
}

}  // namespace

Json StationView::outline() const {
    const auto id = _json_str_value(stored_, "id");
    return {{"id", id},
            {"brand", _json_str_value(stored_, "brand")},
            {"name", _json_str_value(stored_, "name", "АЗС " + id)},
            {"address", _json_str_value(stored_, "address")},
            {"lat", _json_dbl_value(stored_, "lat", 0)},
            {"lon", _json_dbl_value(stored_, "lon", 0)},
            {"automatic", _json_bool_value(stored_, "automatic", false)},
            {"prepaid", _json_bool_value(stored_, "prepaid", true)},
            {"postpaid", _json_bool_value(stored_, "postpaid", false)},
            {"insertThenPay", _json_bool_value(stored_, "insertThenPay", false)},
            {"offline", false},
            {"reference", false},
            {"products", Json::array()},
            {"columns", Json::array()}};
}

Json StationView::live(const Json& state) const {
    auto station = outline();
    if (state.is_null()) {
        return station;
    }
    station["postpaid"] = _json_bool_value(state, "postpaid", false);

    ProductsByCode products;
    for (const auto& stored : array_at(stored_, "products")) {
        const auto code = _json_str_value(stored, "code");
        const auto& reported = find(state, "products." + code);
        if (!code.empty() && !reported.is_null() && !_json_str_value(stored, "id").empty()) {
            station["products"].push_back(products[code] = live_product(stored, reported));
        }
    }
    for (const auto& reported : array_at(state, "columns")) {
        if (const int number = _json_int_value(reported, "number", _json_int_value(reported, "id", -1)); number >= 0) {
            auto column = live_column(reported, number, products);
            column["prepaid"] = station["prepaid"];
            column["postpaid"] = station["postpaid"];
            station["columns"].push_back(std::move(column));
        }
    }
    return station;
}

Json StationView::live_product(const Json& stored, const Json& reported) const {
    // Both prices are in kopecks.
    Json product{{"id", _json_str_value(stored, "id")},
                 {"price", _json_int_value(reported, "price", _json_int_value(stored, "price", 0))}};
    const auto name = _json_str_value(stored, "name", _json_str_value(reported, "name"));
    if (form_ == Form::Details) {
        set_text(product, "name", name.empty() ? _json_str_value(reported, "name") : name);
        set_text(product, "grade", _json_str_value(stored, "grade"));
    } else {
        set_text(product, "name", name);
    }
    return product;
}

Json StationView::live_column(const Json& reported, int number, const ProductsByCode& products) const {
    Json column{{"id", std::to_string(number)},
                {"number", number},
                {"status", _json_str_value(reported, "status", "offline")},
                {"productIds", Json::array()}};
    for (const auto& code : kit::product_codes(find(reported, "productIds"))) {
        if (const auto product = products.find(code); product != products.end()) {
            column["productIds"].push_back(find(product->second, "id"));
        }
    }
    const auto& order = find(reported, "postpaidOrder");
    if (const auto product = products.find(_json_str_value(order, "product.code")); product != products.end()) {
        column["postpaidOrder"] = postpaid_order(order, product->second);
    }
    return column;
}

Json StationView::postpaid_order(const Json& reported, const Json& product) const {
    Json order{{"volume", _json_int_value(reported, "volume", 0)},
               {"cost", _json_int_value(reported, "cost", 0)},
               {"product",
                {{"id", find(product, "id")},
                 {"price", _json_int_value(reported, "product.price", _json_int_value(product, "price", 0))}}}};
    set_text(order, "postpaidId", _json_str_value(reported, "postpaidId"));
    set_text(order["product"], "name", _json_str_value(product, "name"));
    return order;
}

void StationView::set_text(Json& object, const char* name, const std::string& text) const {
    if (form_ == Form::Column || !text.empty()) {
        object[name] = text;
    }
}

Json StationView::cached(bool reference) const {
    auto station = outline();
    station["offline"] = true;
    station["reference"] = reference;
    for (const auto& product : array_at(stored_, "products")) {
        station["products"].push_back(cached_product(product));
    }
    for (const auto& column : array_at(stored_, "columns")) {
        if (const int id = _json_int_value(column, "id", -1); id >= 0) {
            station["columns"].push_back({{"id", std::to_string(id)},
                                          {"number", _json_int_value(column, "number", id)},
                                          {"status", "offline"},
                                          {"productIds", find(column, "productIds")}});
        }
    }
    return station;
}

}  // namespace tvgate::plug::petrix
