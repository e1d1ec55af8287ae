#include <climits>
#include <cmath>

#include "common/json.h"
#include "common/text.h"

namespace common::_js {
namespace {

/// A JSON number cut toward zero, when that fits an `int`.
std::optional<int> truncated(const Json& number) {
    const double whole = std::trunc(number.get<double>());
    return whole >= INT_MIN && whole <= INT_MAX ? std::optional(static_cast<int>(whole)) : std::nullopt;
}

bool is_whole(const Json& number) {
    return number.get<double>() == std::trunc(number.get<double>());
}

std::string number_text(const Json& number) {
    constexpr double kBeyond64Bits = 0x1p63;
    const bool digits_only =
        number.is_number_integer() || (is_whole(number) && std::fabs(number.get<double>()) < kBeyond64Bits);
    return digits_only ? dump(number) : _str::dbl2str(number.get<double>(), 6);
}

std::optional<bool> flag_from(std::string_view text) {
    const auto word = _str::lower_cased(text);
    if (word.starts_with('t') || word.starts_with('y') || word == "1") {
        return true;
    }
    if (word.starts_with('f') || word.starts_with('n') || word == "0") {
        return false;
    }
    return std::nullopt;
}

const std::string& text_of(const Json& string) {
    return string.get_ref<const std::string&>();
}

}  // namespace

std::string _json_str_value(const Json& document, std::string_view path, const std::string& fallback) {
    const auto& value = find(document, path);
    if (value.is_number()) {
        return number_text(value);
    }
    return value.is_string() ? text_of(value) : fallback;
}

int _json_int_value(const Json& document, std::string_view path, int fallback) {
    const auto& value = find(document, path);
    if (value.is_number()) {
        return truncated(value).value_or(fallback);
    }
    return value.is_string() ? _str::leading_int(text_of(value)).value_or(fallback) : fallback;
}

double _json_dbl_value(const Json& document, std::string_view path, double fallback) {
    const auto& value = find(document, path);
    if (value.is_number()) {
        return value.get<double>();
    }
    return value.is_string() ? _str::leading_number(text_of(value)).value_or(fallback) : fallback;
}

bool _json_bool_value(const Json& document, std::string_view path, bool fallback) {
    const auto& value = find(document, path);
    if (value.is_number()) {
        const int number = truncated(value).value_or(-1);
        return number == 0 || number == 1 ? number == 1 : fallback;
    }
    if (value.is_string()) {
        return flag_from(text_of(value)).value_or(fallback);
    }
    return value.is_boolean() ? value.get<bool>() : fallback;
}

std::string strict_str(const Json& document, std::string_view path, const std::string& fallback) {
    const auto& value = find(document, path);
    return value.is_string() ? text_of(value) : fallback;
}

int strict_int(const Json& document, std::string_view path, int fallback) {
    const auto& value = find(document, path);
    return value.is_number() && is_whole(value) ? truncated(value).value_or(fallback) : fallback;
}

double strict_dbl(const Json& document, std::string_view path, double fallback) {
    const auto& value = find(document, path);
    return value.is_number() ? value.get<double>() : fallback;
}

bool strict_bool(const Json& document, std::string_view path, bool fallback) {
    const auto& value = find(document, path);
    return value.is_boolean() ? value.get<bool>() : fallback;
}

}  // namespace common::_js
