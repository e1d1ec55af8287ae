#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "common/dates.h"
#include "common/json.h"
#include "common/text.h"

namespace tvgate::plug::nvgoods {

using common::Json;

/// When something happened at a station, in the three forms that travel together.
struct Times {
    std::string date{};
    std::string date_utc{};
    std::string time_utc{};  ///< Seconds since the epoch.

    /// The gateway does not know a station's local time.
    static Times now() {
        using namespace common::_str;
        const double time = get_timeset_value();
        return {.date_utc = tojson_gmtime(time, prec_milliseconds), .time_utc = dbl2str(time, 6)};
    }

    void add_to(Json& object) const {
        common::_js::set_unless_empty(object, "StationDate", date);
        common::_js::set_unless_empty(object, "StationDateUTC", date_utc);
        common::_js::set_unless_empty(object, "TimeUTC", time_utc);
    }
};

/// What a station says about an order, in an answer or a callback. A number reads as its text.
struct Report {
    Json body;

    [[nodiscard]] std::string text(std::string_view name, const std::string& fallback = {}) const {
        return common::_js::_json_str_value(body, name, fallback);
    }

    [[nodiscard]] std::optional<int> integer(std::string_view name) const {
        return common::_str::leading_int(text(name));
    }
    /// The finite sum of the latest operation, or else of the order.
    [[nodiscard]] std::optional<double> operation_sum() const {
        return common::_str::leading_number(text("opSumma", text("sum")));
    }
    /// True when "success" is there and false.
    [[nodiscard]] bool declines() const { return !common::_js::_json_bool_value(body, "success", true); }
    [[nodiscard]] const Json& goods() const { return common::_js::find(body, "goods"); }

    [[nodiscard]] Times times(const Times& fallback = {}) const { return times_named("", fallback); }
    /// Of the latest operation, such as a return, or else of the order.
    [[nodiscard]] Times operation_times(const Times& fallback = {}) const { return times_named("op", times(fallback)); }

    /// Copies those of the members that are not empty, as texts.
    void copy_to(Json& object, std::initializer_list<const char*> names) const {
        for (const auto* name : names) {
            common::_js::set_unless_empty(object, name, text(name));
        }
    }

    void copy_goods_to(Json& object) const {
        if (goods().is_array()) {
            object["goods"] = goods();
        }
    }

private:
    [[nodiscard]] Times times_named(const std::string& prefix, const Times& fallback) const {
        return {.date = text(prefix + "StationDate", fallback.date),
                .date_utc = text(prefix + "StationDateUTC", fallback.date_utc),
                .time_utc = text(prefix + "TimeUTC", fallback.time_utc)};
    }
};

}  // namespace tvgate::plug::nvgoods
