#include "web/request.h"

#include <gmock/gmock.h>

#include "support/allocations.h"

namespace web {
namespace {

request form_of(std::string body, std::string type = "application/x-www-form-urlencoded") {
    return {"POST", "/", {{"Content-Type", std::move(type)}}, std::move(body)};
}

TEST(RequestForm, TakesTheFirstValueOfANameDecoded) {
    const std::string long_value(300, 'v');
    struct Case {
        std::string body;
        std::string name;
        std::string value;
    };
    for (const auto& [body, name, value] : std::vector<Case>{
             {"a=1&b=2&a=3", "a", "1"},
             {"a=1&b=2", "b", "2"},
             {"a=1", "c", ""},
             {"&&a&b=x=y&", "b", "x=y"},
             {"n%61me+1=caf%C3%A9+au+lait", "name 1", "café au lait"},
             {"%00=zero&=empty", std::string(1, '\0'), "zero"},
             {"=empty&a=1", "", "empty"},
             {"100%=sure&%zz=x", "100%", "sure"},
             {"x=" + long_value + "&y=" + long_value + "y", "y", long_value + "y"},
             {long_value + "%41=1&" + long_value + "A=2", long_value + "A", "1"},
         }) {
        EXPECT_EQ(form_of(body).post(name), value) << body;
    }
    EXPECT_EQ(form_of("a=1", "Application/X-WWW-Form-Urlencoded; charset=utf-8").post("a"), "1");
    EXPECT_EQ(form_of("a=1", "application/json").post("a"), "");
}

TEST(RequestForm, IsDecodedOnceInLittleMoreThanItsSize) {
    std::string body;
    for (int field = 0; field < 20'000; ++field) {
        body += field % 2 == 0 ? "a&" : "the name of a field&";
    }
    const auto form = form_of(body + "last=1");

    const testing_support::allocations first;
    EXPECT_EQ(form.post("last"), "1");
    EXPECT_LE(first.bytes(), 4 * body.size());

    const testing_support::allocations others;
    for (int lookup = 0; lookup < 100; ++lookup) {
        EXPECT_EQ(form.post("last"), "1");
        EXPECT_EQ(form.post("none"), "");
    }
    EXPECT_EQ(others.count(), 0);
}

TEST(RequestForm, IsShownToItsWatcherWhenItIsFirstRead) {
    static std::vector<std::string> keys_seen;
    keys_seen.clear();
    watch_forms([](const packed_fields& form) { keys_seen.emplace_back(form.first("key")); });
    const auto form = form_of("a=1&key=k1");
    EXPECT_EQ(form.get("key"), "");
    EXPECT_EQ(form.bearer_token(), "");
    EXPECT_THAT(keys_seen, testing::IsEmpty());
    EXPECT_EQ(form.post("a"), "1");
    EXPECT_EQ(form.post("key"), "k1");
    EXPECT_EQ(form_of("key=k2", "text/plain").post("key"), "");
    watch_forms(nullptr);
    EXPECT_EQ(form_of("key=k3").post("key"), "k3");
    EXPECT_THAT(keys_seen, testing::ElementsAre("k1", ""));
}

TEST(RequestForm, ALookupReadsOnlyTheFieldsThatMayBeItsName) {
    std::string body;
    for (int field = 0; field < 20'000; ++field) {
        body += field % 2 == 0 ? "a&" : "b=1&";
    }
    const packed_fields form(body + "last=1&lasT=2&last=3");

    EXPECT_EQ(form.first("last"), "1");
    EXPECT_EQ(form.first("columnId"), "");
    EXPECT_EQ(form.first("b"), "1");
    EXPECT_LE(form.fields_read(), 200);  // A few stretches between known starts, not the 20,003 fields.

    // Fields whose names look like the one looked up to the mark are each read once, however many there are.
    std::string alike;
    for (int field = 0; field < 5'000; ++field) {
        alike += "stationXd=1&";
    }
    const packed_fields look_alikes(alike + "stationId=2");
    EXPECT_EQ(look_alikes.first("stationId"), "2");
    EXPECT_LE(look_alikes.fields_read(), 5'001);
}

}  // namespace
}  // namespace web
