#include "common/dates.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include <boost/regex.hpp>
#include <fmt/format.h>

namespace common::_str {
namespace {

constexpr long kMicrosPerSecond = 1'000'000;
constexpr double kStartOfYear0 = -62'167'219'200.0;
constexpr double kStartOfYear10000 = 253'402'300'800.0;

using Converter = tm* (*)(const time_t*, tm*);

tm broken_down(long time, Converter convert) {
    tm fields{};
    return convert(&time, &fields) == nullptr ? tm{} : fields;
}

std::string printed(const char* format, const tm& fields) {
    std::array<char, 64> buffer{};
    return {buffer.data(), std::strftime(buffer.data(), buffer.size(), format, &fields)};
}

long now_in_microseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

long now() {
    return now_in_microseconds() / kMicrosPerSecond;
}

std::string fraction_text(double time, _secprec_t precision) {
    const auto micros = std::min(static_cast<long>((time - std::floor(time)) * kMicrosPerSecond), kMicrosPerSecond - 1);
    switch (precision) {
        case prec_milliseconds:
            return fmt::format(".{:03}", micros / 1000);
        case prec_microseconds:
            return fmt::format(".{:06}", micros);
        default:
            return "";
    }
}

template <typename Zone>
std::string iso_text(double time, _secprec_t precision, Converter convert, Zone zone) {
    if (!(time >= kStartOfYear0 && time < kStartOfYear10000)) {
        return "";
    }
    const auto fields = broken_down(static_cast<long>(std::floor(time)), convert);
    return printed("%4Y-%m-%dT%H:%M:%S", fields) + fraction_text(time, precision) + zone(fields);
}

long midnight(tm day) {
    day.tm_hour = day.tm_min = day.tm_sec = day.tm_isdst = 0;
    return std::mktime(&day);
}

/// A date and time as far as a text gave it.
struct Fields {
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0;
    double seconds = 0;
    int count = 0;

    /// The scanner also takes "nan" and "1e300" for seconds.
    void drop_impossible_seconds() {
        if (!(seconds >= 0 && seconds < 100)) {
            seconds = 0;
            --count;
        }
    }

    [[nodiscard]] std::string text() const {
        const double whole = std::floor(seconds);
        const auto micros = std::min(std::lround((seconds - whole) * kMicrosPerSecond), kMicrosPerSecond - 1);
        return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}", year, month, day, hours, minutes,
                           static_cast<int>(whole), micros);
    }
};

Fields scan_iso(const std::string& text) {
    Fields f;
    f.count = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lg", &f.year, &f.month, &f.day, &f.hours, &f.minutes,
                          &f.seconds);
    f.drop_impossible_seconds();
    return f;
}

double time_value(const std::string& text, time_t (*convert)(tm*)) {
    const auto given = scan_iso(text);
    if (given.count != 6) {
        return -1;
    }
    tm fields{};
    fields.tm_year = given.year - 1900;
    fields.tm_mon = given.month - 1;
    fields.tm_mday = given.day;
    fields.tm_hour = given.hours;
    fields.tm_min = given.minutes;
    fields.tm_isdst = -1;
    return static_cast<double>(convert(&fields)) + given.seconds;
}

}  // namespace

std::string nowDateTime2Str_local(const long& time) {
    return printed("%Y%m%d%H%M%S", broken_down(time, localtime_r));
}

std::string nowDateTime2Str_utc(const long& time) {
    return printed("%Y%m%d%H%M%S", broken_down(time, gmtime_r));
}

std::string nowDateTime2Str() {
    return nowDateTime2Str_local(now());
}

std::string time2DayStr(const long* time) {
    return time == nullptr || *time == -1 ? "" : printed("%Y%m%d", broken_down(*time, localtime_r));
}

std::string now2DayStr() {
    const long time = now();
    return time2DayStr(&time);
}

std::string _mk_dmy_ExtDate(const long& time) {
    return printed("%d.%m.%4Y %H:%M:%S", broken_down(time == 0 ? now() : time, localtime_r));
}

std::string _mk_utc_ExtDate(const long& time) {
    return printed("%4Y-%m-%dT%H:%M:%S.000000", broken_down(time == 0 ? now() : time, localtime_r));
}

std::string tohours_offset(long offset_seconds) {
    const long minutes = std::labs(offset_seconds / 60);
    return fmt::format("{}{:02}:{:02}", offset_seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

std::string tojson_gmtime(double time, _secprec_t precision) {
    return iso_text(time, precision, gmtime_r, [](const tm&) { return "Z"; });
}

std::string tojson_localtime(double time, _secprec_t precision, bool with_offset) {
    return iso_text(time, precision, localtime_r,
                    [=](const tm& fields) { return with_offset ? tohours_offset(fields.tm_gmtoff) : ""; });
}

std::string tojson_localtime_tz(double time, _secprec_t precision) {
    return iso_text(time, precision, localtime_r, [](const tm& fields) { return printed("%Z", fields); });
}

std::string formatLongTime(const long* seconds) {
    if (seconds == nullptr) {
        return "";
    }
    const long minutes = *seconds / 60;
    const long hours = minutes / 60;
    const long days = hours / 24;
    std::string text;
    if (days > 0) {
        text += fmt::format("{} day{} ", days, days > 1 ? "s" : "");
    }
    if (hours > 0) {
        text += fmt::format("{} hrs ", hours % 24);
    }
    if (minutes > 0) {
        text += fmt::format("{} min ", minutes % 60);
    }
    return text + fmt::format("{} secs", *seconds % 60);
}

long str2daysecs(const char* day) {
    tm fields{};
    return day == nullptr || strptime(day, "%Y%m%d", &fields) == nullptr ? -1 : midnight(fields);
}

long time2daysecs(const long* time) {
    return time == nullptr ? -1 : midnight(broken_down(*time, localtime_r));
}

long now2daysecs() {
    const long time = now();
    return time2daysecs(&time);
}

long _get_timeutc(const long* time, bool milliseconds) {
    if (time != nullptr) {
        return milliseconds ? *time * 1000 : *time;
    }
    return milliseconds ? now_in_microseconds() / 1000 : now();
}

double get_timeset_value(const long* time) {
    return time != nullptr ? static_cast<double>(*time) : static_cast<double>(now_in_microseconds()) / kMicrosPerSecond;
}

double json_gmtime_to_tval(const std::string& text) {
    return time_value(text, timegm);
}

double json_loctime_to_tval(const std::string& text) {
    return time_value(text, mktime);
}

std::string _parse_utc_dateValue(const std::string& text, int& count) {
    const auto fields = scan_iso(text);
    count = fields.count;
    return fields.text();
}

std::string _parse_ya_dateValue(const std::string& text, int& count) {
    Fields f;
    f.count = std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%lg", &f.day, &f.month, &f.year, &f.hours, &f.minutes,
                          &f.seconds);
    f.drop_impossible_seconds();
    count = f.count;
    return f.text();
}

std::string str_to_timestamp(const std::string& text, int digits) {
    static const boost::regex date_and_time(R"((\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}:\d{2}))");
    static const boost::regex fraction(R"(\.(\d+))");
    boost::smatch match;
    if (!boost::regex_search(text, match, date_and_time)) {
        return text;
    }
    auto timestamp = match.str(1) + " " + match.str(2);
    if (boost::regex_search(match[0].second, text.end(), match, fraction)) {
        timestamp += '.';
        timestamp += match.str(1).substr(0, digits < 0 ? std::string::npos : static_cast<std::size_t>(digits));
    }
    return timestamp;
}

}  // namespace common::_str
