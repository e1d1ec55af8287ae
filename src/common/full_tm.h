#pragma once

#include <ctime>
#include <string>

#include "common/json.h"

namespace common::_dt {

/// An ISO 8601 date and time, with a fraction of a second and a UTC offset (`tm_gmtoff`).
struct full_tm : tm {
    double fraction = 0;

    full_tm() : tm{} {}
    full_tm(const tm& fields, double second_fraction) : tm(fields), fraction(second_fraction) {}

    /// Fills `result` and tells whether its values are valid. Throws `Exception` for a text of another form.
    static bool parse(const std::string& text, full_tm& result);
    /// Now, in UTC.
    static full_tm get_current_time();
    static std::string mk_two_digits(int number);

    [[nodiscard]] bool is_values_valid() const;
    /// 2024-05-06T07:08:09.2500000+03:00
    [[nodiscard]] std::string time_to_str() const;
};

/// A number as UTC seconds, or an ISO 8601 text. Throws as `full_tm::parse` does.
full_tm _json_full_tm_value(const Json& document, const std::string& path, const full_tm& fallback);
/// A number as whole UTC seconds, or a text as 2024-05-06 07:08:09.
tm _json_tm_value(const Json& document, const std::string& path, const tm& fallback);

}  // namespace common::_dt
