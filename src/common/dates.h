#pragma once

#include <string>

/// Time values (seconds since the epoch) as texts and back. "Local" is the process's time zone. Thread-safe.
namespace common::_str {

/// How much of a second's fraction is written.
enum _secprec_t : int { prec_seconds = 0, prec_milliseconds = 1, prec_microseconds = 2 };

/// 20240506070809
std::string nowDateTime2Str_local(const long& time);
std::string nowDateTime2Str_utc(const long& time);
std::string nowDateTime2Str();
/// 20240506, local; empty for a null pointer or -1.
std::string time2DayStr(const long* time);
std::string now2DayStr();
/// 06.05.2024 07:08:09, local; 0 means now.
std::string _mk_dmy_ExtDate(const long& time);
/// 2024-05-06T07:08:09.000000, local despite the name; 0 means now.
std::string _mk_utc_ExtDate(const long& time);
/// +03:00
std::string tohours_offset(long offset_seconds);

/// ISO 8601 with "Z", an offset or the zone's name. The fraction is cut, never rounded. These three give an empty
/// text for a value outside the years 0 to 9999.
std::string tojson_gmtime(double time, _secprec_t precision);
std::string tojson_localtime(double time, _secprec_t precision, bool with_offset);
std::string tojson_localtime_tz(double time, _secprec_t precision);

/// "1 day 1 hrs 1 min 1 secs"; empty for a null pointer.
std::string formatLongTime(const long* seconds);

/// Local midnight of a day (given as 20240506, or by a time in it), without daylight saving; -1 on failure.
long str2daysecs(const char* day);
long time2daysecs(const long* time);
long now2daysecs();

/// The given time, or now for a null pointer.
long _get_timeutc(const long* time, bool milliseconds);
double get_timeset_value(const long* time = nullptr);

/// 2024-05-06T07:08:09.5 as a time value; -1 unless all six fields are there.
double json_gmtime_to_tval(const std::string& text);
double json_loctime_to_tval(const std::string& text);

/// 2024-05-06T07:08:09, or 06.05.2024 07:08:09 for the second, as 2024-05-06T07:08:09.000000. `count` receives the
/// number of fields read (-1 for an empty text); the others count as 0.
std::string _parse_utc_dateValue(const std::string& text, int& count);
std::string _parse_ya_dateValue(const std::string& text, int& count);

/// The first date and time in a text as 2024-05-06 07:08:09, with `digits` of its fraction; else the text itself.
std::string str_to_timestamp(const std::string& text, int digits);

}  // namespace common::_str
