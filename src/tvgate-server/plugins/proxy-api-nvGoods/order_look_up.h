#pragma once

#include <string>

#include "Call.h"

/// Finding an order that exists. The application names it only by its own id and its key.
namespace tvgate::plug::nvgoods {

constexpr auto kNoOrderId = "Не задан идентификатор заказа";
constexpr auto kOrderQueryFailed = "Ошибка запроса получения данных заказа";
constexpr auto kNoContract = "Запрос не прошел авторизацию (договор обслуживания не найден)";

struct StoredOrder {
    Json record;

    /// The order that `request` names, or else `call.order_id`, under the enabled contract of the caller's key.
    /// Its ids and its station become the call's.
    static StoredOrder of_caller(Call& call, const Json& request);
    /// What a query gives. Refuses with 404 when that is nothing, and with 500 when it fails.
    static StoredOrder select(Call& call, const data::Query& query);

    [[nodiscard]] std::string text(std::string_view name, const std::string& fallback = {}) const {
        return common::_js::_json_str_value(record, name, fallback);
    }

    [[nodiscard]] std::string state() const { return text("StationStatusName"); }
    /// Reserved, or not yet known to be: it can still be confirmed or cancelled.
    [[nodiscard]] bool is_open() const { return state() == "Created" || state() == "Unknown"; }
};

/// Refuses with 422 when neither the order nor the request has named a station.
void require_known_station(const Call& call);

}  // namespace tvgate::plug::nvgoods
