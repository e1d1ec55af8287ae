#include "common/proxy/database_json.h"

#include <gmock/gmock.h>

#include "support/allocations.h"

namespace tvgate::data {
namespace {

using common::Json;

/// Of the same types all through, and equal.
bool same(const Json& one, const Json& other) {
    if (one.type() != other.type()) {
        return false;
    }
    if (one.is_object()) {
        return one.size() == other.size() && std::ranges::all_of(one.items(), [&](const auto& member) {
                   return other.contains(member.key()) && same(member.value(), other.at(member.key()));
               });
    }
    if (one.is_array()) {
        return one.size() == other.size() &&
               std::ranges::equal(one, other, [](const Json& a, const Json& b) { return same(a, b); });
    }
    return one == other;
}

TEST(DatabaseJson, GivesTheTreeThatTheGatewaysOwnReaderGives) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    std::string escaped = "\"";
    for (int line = 0; line < 2000; ++line) {
        escaped += R"(a line with \"quotes\", a tab\t, \u00e9 and \ud83d\ude00\n)";
    }
    escaped += '"';
    const std::vector<std::string> values = {
        R"({"n": [50.0, -0.0, 1e20, 64.1, 9007199254740993, -0, 0, -5, 18446744073709551615, 18446744073709551616,
                  -9223372036854775808, -9223372036854775809, 1.7976931348623157e308, 5e-324, 1e-400, 0.1,
                  123456789.123456789e-3, 1E+2],
            "s": "\n\u0001\"\/\u00e9\ud83d\ude00я", "o": {"c": [true, false, null, {}, [], ""]}, "d": 1, "d": [2]})",
        " {} ",
        "\t\"text\"\n",
        "7",
        "null",
        nested(512),
        escaped};
    for (const auto& text : values) {
        const auto read = parse_database_json(text);
        ASSERT_TRUE(read) << text.substr(0, 40);
        EXPECT_TRUE(same(*read, common::_js::parse(text).value())) << read->dump().substr(0, 200);
    }
    for (const std::string& text : {nested(513),
                                    std::string("{} x"),
                                    std::string("{}\0x", 4),
                                    std::string("1e999"),
                                    std::string("-1e999"),
                                    std::string("{} // remark"),
                                    std::string(),
                                    std::string(" "),
                                    std::string("\"\\ud800\""),
                                    std::string("\"\xff\""),
                                    std::string("\"a\tb\""),
                                    std::string("[1,]"),
                                    std::string(R"({"a" 1})"),
                                    std::string("01"),
                                    std::string("-"),
                                    std::string("["),
                                    std::string("{\"a\":}"),
                                    std::string("\"\\x\""),
                                    std::string("tru"),
                                    std::string("NaN")}) {
        EXPECT_FALSE(common::_js::parse(text)) << text.substr(0, 40);
        EXPECT_FALSE(parse_database_json(text)) << text.substr(0, 40);
    }
}

TEST(DatabaseJson, TakesTheRoomOfALongStringOnce) {
    const std::string text =
        R"({"id": "1", "request": {"TkNumber": "7", "zz": ")" + std::string(1 << 20, 'a') + R"("}, "token": "t"})";
    const testing_support::allocations made;
    const auto order = parse_database_json(text);
    const auto bytes = made.bytes();
    ASSERT_TRUE(order);
    EXPECT_EQ(order->at("request").at("zz").get_ref<const std::string&>().size(), 1 << 20);
    EXPECT_LE(bytes, (1 << 20) + 4096);  // The string, and the tree's few nodes around it.
}

}  // namespace
}  // namespace tvgate::data
