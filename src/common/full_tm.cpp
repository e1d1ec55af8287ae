#include "common/full_tm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include <boost/regex.hpp>
#include <fmt/format.h>

#include "common/dates.h"
#include "common/exceptions.h"
#include "common/text.h"

namespace common::_dt {
namespace {

constexpr int kBaseYear = 1900;

std::optional<full_tm> from_utc_seconds(double time) {
    constexpr double kBeyondAnyCalendar = 1e18;
    if (!(std::fabs(time) < kBeyondAnyCalendar)) {
        return std::nullopt;
    }
    const double whole = std::floor(time);
    const auto seconds = static_cast<time_t>(whole);
    tm fields{};
    return gmtime_r(&seconds, &fields) == nullptr ? std::nullopt : std::optional(full_tm(fields, time - whole));
}

bool is_calendar_day(const tm& date) {
    using namespace std::chrono;
    return date.tm_mon >= 0 && date.tm_mon <= 11 && date.tm_mday >= 1 && date.tm_mday <= 31 &&
           (year(date.tm_year % 400 + kBaseYear) / (date.tm_mon + 1) / date.tm_mday).ok();
}

}  // namespace

bool full_tm::parse(const std::string& text, full_tm& result) {
    enum Group { Year = 1, Month, Day, Hours, Minutes, Seconds, Fraction, Sign, OffsetHours, OffsetMinutes };
    static const boost::regex iso(
        R"((?:(\d{4})(?:-(\d{2})(?:-(\d{2})(?:[T\s](\d{2})(?::(\d{2})(?::(\d{2})(\.\d+)?)?)?)?)?)?)?)"
        R"((?:Z|([+-])(\d{2}):(\d{2}))?)");

    result = full_tm();
    boost::smatch match;
    if (!boost::regex_match(text, match, iso)) {
        throw except::Exception("Строка даты не соответствует формату ISO 8601");
    }
    if (!match[Year].matched) {
        throw except::Exception("Нет значения года");
    }
    const auto number = [&](Group group, int absent = 0) {
        return _str::leading_int(match.str(group)).value_or(absent);
    };
    result.tm_year = number(Year) - kBaseYear;
    result.tm_mon = number(Month, 1) - 1;
    result.tm_mday = number(Day, 1);
    result.tm_hour = number(Hours);
    result.tm_min = number(Minutes);
    result.tm_sec = number(Seconds);
    result.tm_isdst = -1;
    result.fraction = std::min(_str::leading_number(match.str(Fraction)).value_or(0), std::nextafter(1.0, 0.0));
    result.tm_gmtoff = (number(OffsetHours) * 3600L + number(OffsetMinutes) * 60L) * (match[Sign] == "-" ? -1 : 1);
    return result.is_values_valid();
}

full_tm full_tm::get_current_time() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm fields{};
    gmtime_r(&now.tv_sec, &fields);
    return {fields, static_cast<double>(now.tv_nsec) / 1e9};
}

std::string full_tm::mk_two_digits(int number) {
    return fmt::format("{}{}", number <= 9 ? "0" : "", number);
}

bool full_tm::is_values_valid() const {
    return is_calendar_day(*this) && tm_hour >= 0 && tm_hour <= 23 && tm_min >= 0 && tm_min <= 59 && tm_sec >= 0 &&
           tm_sec <= 60 && fraction >= 0 && fraction < 1;
}

std::string full_tm::time_to_str() const {
    constexpr long kTicksPerSecond = 10'000'000;
    return fmt::format("{}-{}-{}T{}:{}:{}.{:07}{}", long{tm_year} + kBaseYear, mk_two_digits(tm_mon + 1),
                       mk_two_digits(tm_mday), mk_two_digits(tm_hour), mk_two_digits(tm_min), mk_two_digits(tm_sec),
                       std::min(std::lround(fraction * kTicksPerSecond), kTicksPerSecond - 1),
                       tm_gmtoff == 0 ? "Z" : _str::tohours_offset(tm_gmtoff));
}

full_tm _json_full_tm_value(const Json& document, const std::string& path, const full_tm& fallback) {
    const auto& value = _js::find(document, path);
    if (value.is_number()) {
        return from_utc_seconds(value.get<double>()).value_or(fallback);
    }
    full_tm parsed;
    return value.is_string() && full_tm::parse(value.get<std::string>(), parsed) ? parsed : fallback;
}

tm _json_tm_value(const Json& document, const std::string& path, const tm& fallback) {
    const auto& value = _js::find(document, path);
    if (value.is_number()) {
        return from_utc_seconds(value.get<double>()).value_or(full_tm(fallback, 0));
    }
    tm read = fallback;
    if (!value.is_string() ||
        std::sscanf(value.get<std::string>().c_str(), "%9d-%9d-%9d %9d:%9d:%9d", &read.tm_year, &read.tm_mon,
                    &read.tm_mday, &read.tm_hour, &read.tm_min, &read.tm_sec) != 6) {
        return fallback;
    }
    read.tm_year -= kBaseYear;
    read.tm_mon -= 1;
    read.tm_isdst = -1;
    return read;
}

}  // namespace common::_dt
