#include "common/json.h"

#include <gmock/gmock.h>

#include "common/secrets.h"
#include "support/allocations.h"

namespace common::_js {
namespace {

Json with_value(const std::string& text) {
    return parse(R"({"a":{"b":)" + text + "}}").value();
}

TEST(Json, IsWrittenCompactSortedAndWithPlainNumbers) {
    EXPECT_EQ(dump(*parse(R"({"я": [50.0, -0.0, 1e20, 64.1, 9007199254740993], "a": "\n\u0001\"/"})")),
              R"({"a":"\n\u0001\"/","я":[50,0,100000000000000000000,64.1,9007199254740993]})");
    EXPECT_EQ(dump(0.1 + 0.2), "0.3");
    EXPECT_EQ(dump("\xff\xd0 \xed\xa0\x80"), "\"\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD\"");
}

TEST(Json, IsWrittenIntoTheRoomItTakes) {
    const Json order = {{"Id", "1"}, {"zz", std::string(1 << 20, 'a')}, {"n", {1, -2, 0.5, "\u0001", true, nullptr}}};
    const testing_support::allocations made;
    const auto text = dump(order);
    const auto count = made.count();
    const auto bytes = made.bytes();
    EXPECT_EQ(text.size(), (1 << 20) + 52);
    EXPECT_EQ(count, 1);
    EXPECT_LE(bytes, text.size() + 1);
}

TEST(Json, OnlyOneWholeTextOfBoundedDepthParses) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse(" {} "));
    EXPECT_TRUE(parse(nested(512)));
    EXPECT_TRUE(parse(R"("\")" + std::string(600, '[') + '"'));
    for (const std::string& text : {nested(513), std::string("{} x"), std::string("{}\0x", 4), std::string("1e999"),
                                    std::string("{} // remark"), std::string()}) {
        EXPECT_FALSE(parse(text)) << text.substr(0, 20);
    }
}

TEST(Json, ATextRefusedForANumberThatNoTypeHoldsIsToldFromOneThatIsNoJson) {
    const std::string digits(400, '9');
    for (const auto& [text, only_a_number] :
         std::initializer_list<std::pair<std::string, bool>>{{"1e999", true},
                                                             {R"({"n":-)" + digits + R"(,"s":"1e999 \" 1e999"})", true},
                                                             {"[1E+999,0.5]", true},
                                                             {"[1e999,", false},
                                                             {R"({"n":1e999} x)", false},
                                                             {"[" + digits + "x]", false},
                                                             {"[01e999]", false},
                                                             {R"(["1e999)", false},
                                                             {"[-inf]", false},
                                                             {"", false}}) {
        EXPECT_EQ(is_json_but_for_a_number(text), only_a_number) << text.substr(0, 30);
    }
}

TEST(Json, LenientGettersConvertOrFallBack) {
    struct Case {
        const char* json;
        const char* text;
        int integer;
        double number;
        std::optional<bool> flag;
    };
    for (const auto& expected :
         {Case{"1", "1", 1, 1, true}, Case{"-3.9", "-3.900000", -3, -3.9, {}}, Case{"0.4", "0.400000", 0, 0.4, false},
          Case{"12345678901", "12345678901", 7, 12345678901, {}}, Case{"1e10", "10000000000", 7, 1e10, {}},
          Case{R"(" 12.5abc")", " 12.5abc", 12, 12.5, {}}, Case{R"("Yes")", "Yes", 7, 7, true},
          Case{R"("nan")", "nan", 7, 7, false}, Case{R"("inf")", "inf", 7, 7, {}}, Case{"true", "-", 7, 7, true},
          Case{"null", "-", 7, 7, {}}, Case{"[1]", "-", 7, 7, {}}}) {
        SCOPED_TRACE(expected.json);
        const auto document = with_value(expected.json);
        EXPECT_EQ(_json_str_value(document, "a.b", "-"), expected.text);
        EXPECT_EQ(_json_int_value(document, "a.b", 7), expected.integer);
        EXPECT_EQ(_json_dbl_value(document, "a.b", 7), expected.number);
        EXPECT_EQ(_json_bool_value(document, "a.b", true), expected.flag.value_or(true));
        EXPECT_EQ(_json_bool_value(document, "a.b", false), expected.flag.value_or(false));
        EXPECT_EQ(_json_str_value(document, "a.b.c", "-"), "-");
    }
}

TEST(Json, StrictGettersTakeOnlyTheirOwnType) {
    EXPECT_EQ(strict_int(with_value("5.0"), "a.b", 7), 5);
    EXPECT_EQ(strict_int(with_value("5.5"), "a.b", 7), 7);
    EXPECT_EQ(strict_dbl(with_value(R"("5")"), "a.b", 7), 7);
    EXPECT_EQ(strict_str(with_value("5"), "a.b", "-"), "-");
    EXPECT_FALSE(strict_bool(with_value("1"), "a.b", false));
}

TEST(Json, ThePasswordsOfItsAddressesAreRememberedForTheLogAndNoOtherString) {
    const secrets::Scope request;
    remember_addresses(parse(R"({"station": {"params": {"url": "http://azs:Pq7-link-password@azs.example:8080",
                                  "title": "АЗС 1"}}, "links": ["ftp://a:Ftp-pass-0a1b2c3d@h/ https://b:Https-p4ss@h/"]})")
                           .value());
    EXPECT_EQ(secrets::mask("(7, http://azs:Pq7-link-pass..., Ftp-pass-0a1b2, Https-p4ss, АЗС 1)"),
              "(7, http://azs:***..., Ftp-pass-0a1b2, Https-p4ss, АЗС 1)");
}

TEST(Json, ThePasswordOfAnAddressWithoutASchemeIsRememberedAsTheHttpClientReadsIt) {
    const secrets::Scope request;
    remember_addresses(parse(R"({"params": {"upstream_baseurl": "app:App-pass-5e6f7a8b@partner.example/",
                                             "callbackUrl": "cb:Cb-pass-1c2d3e4f@partner.example"}})")
                           .value());
    EXPECT_EQ(secrets::mask("[URL='app:App-pass-5e6f7a8b@partner.example/'] Cb-pass-1c2d3e4f"),
              "[URL='app:***@partner.example/'] ***");
}

}  // namespace
}  // namespace common::_js
