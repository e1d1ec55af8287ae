#include "common/dates.h"

#include <cstdlib>
#include <limits>

#include <gmock/gmock.h>

#include "common/exceptions.h"
#include "common/full_tm.h"

namespace common::_str {
namespace {

using _dt::full_tm;

constexpr long kMorning = 1'714'979'289;  // 2024-05-06 07:08:09 UTC

class Dates : public testing::Test {
    void SetUp() override {
        setenv("TZ", "MSK-3", 1);
        tzset();
    }
};

TEST_F(Dates, TimeValuesAsTexts) {
    EXPECT_EQ(tojson_gmtime(0.1229999, prec_milliseconds), "1970-01-01T00:00:00.122Z");
    EXPECT_EQ(tojson_gmtime(-0.5, prec_microseconds), "1969-12-31T23:59:59.500000Z");
    EXPECT_EQ(tojson_localtime(kMorning, prec_seconds, true), "2024-05-06T10:08:09+03:00");
    EXPECT_EQ(tojson_localtime_tz(kMorning, prec_seconds), "2024-05-06T10:08:09MSK");
    EXPECT_EQ(tojson_gmtime(1e300, prec_seconds), "");
    EXPECT_EQ(tojson_gmtime(std::numeric_limits<double>::quiet_NaN(), prec_seconds), "");
    EXPECT_EQ(nowDateTime2Str_utc(kMorning), "20240506070809");
    EXPECT_EQ(_mk_dmy_ExtDate(kMorning), "06.05.2024 10:08:09");
    EXPECT_EQ(_mk_utc_ExtDate(kMorning), "2024-05-06T10:08:09.000000");
    EXPECT_EQ(tohours_offset(-19'800), "-05:30");
}

TEST_F(Dates, TextsAsTimeValues) {
    EXPECT_EQ(json_gmtime_to_tval("2024-05-06T07:08:09.5"), kMorning + 0.5);
    EXPECT_EQ(json_loctime_to_tval("2024-05-06T10:08:09"), kMorning);
    EXPECT_EQ(json_gmtime_to_tval("2024-05-06"), -1);
    EXPECT_EQ(str2daysecs("20240506"), kMorning - (10 * 3600 + 8 * 60 + 9));
    EXPECT_EQ(time2daysecs(&kMorning), str2daysecs("20240506"));
    EXPECT_EQ(str2daysecs("today"), -1);
}

TEST_F(Dates, Durations) {
    for (const auto& [seconds, text] : {std::pair{0L, "0 secs"},
                                        {61L, "1 min 1 secs"},
                                        {3600L, "1 hrs 0 min 0 secs"},
                                        {90'061L, "1 day 1 hrs 1 min 1 secs"},
                                        {172'800L, "2 days 0 hrs 0 min 0 secs"}}) {
        EXPECT_EQ(formatLongTime(&seconds), text);
    }
}

TEST_F(Dates, ReformattingNeverRoundsIntoTheSeconds) {
    int count = 0;
    EXPECT_EQ(_parse_utc_dateValue("2024-05-06T07:08:09.9999999", count), "2024-05-06T07:08:09.999999");
    EXPECT_EQ(count, 6);
    EXPECT_EQ(_parse_utc_dateValue("2024-05-06T07:08:nan", count), "2024-05-06T07:08:00.000000");
    EXPECT_EQ(_parse_ya_dateValue("06.05.2024", count), "2024-05-06T00:00:00.000000");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(str_to_timestamp("at 2024-05-06T07:08:09.12345Z", 3), "2024-05-06 07:08:09.123");
    EXPECT_EQ(str_to_timestamp("never", 3), "never");
}

TEST_F(Dates, IsoTextsAreParsedAndChecked) {
    full_tm time;
    for (const auto& [text, printed] : {std::pair{"2024", "2024-01-01T00:00:00.0000000Z"},
                                        {"2024-02-29 07:08:09.25-03:30", "2024-02-29T07:08:09.2500000-03:30"},
                                        {"2024-05-06T07:08:09.99999999Z", "2024-05-06T07:08:09.9999999Z"}}) {
        EXPECT_TRUE(full_tm::parse(text, time));
        EXPECT_EQ(time.time_to_str(), printed);
    }
    for (const char* text : {"2023-02-29", "2100-02-29", "2024-04-31", "2024-13-01", "2024-01-01T24"}) {
        EXPECT_FALSE(full_tm::parse(text, time)) << text;
    }
    for (const auto& [text, complaint] :
         {std::pair{"", "Нет значения года"}, {"2024/01/01", "Строка даты не соответствует формату ISO 8601"}}) {
        try {
            full_tm::parse(text, time);
            ADD_FAILURE() << text;
        } catch (const except::Exception& error) {
            EXPECT_EQ(error.what(), complaint);
        }
    }
}

TEST_F(Dates, JsonGettersKeepTheFallbackForWhatIsNoDate) {
    const Json document{{"number", kMorning + 0.5}, {"bad", "2024-02-30"}, {"plain", "2024-05-06 07:08:09"}};
    const auto fallback = full_tm::get_current_time();
    EXPECT_EQ(_json_full_tm_value(document, "number", fallback).time_to_str(), "2024-05-06T07:08:09.5000000Z");
    EXPECT_EQ(_json_full_tm_value(document, "bad", fallback).time_to_str(), fallback.time_to_str());
    EXPECT_EQ(full_tm(_dt::_json_tm_value(document, "plain", {}), 0).time_to_str(), "2024-05-06T07:08:09.0000000Z");
    EXPECT_EQ(_dt::_json_tm_value(document, "bad", fallback).tm_year, fallback.tm_year);
}

}  // namespace
}  // namespace common::_str
