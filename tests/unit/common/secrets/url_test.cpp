#include <initializer_list>
#include <string>
#include <utility>

#include <gmock/gmock.h>

#include "common/secrets.h"

namespace common::secrets {
namespace {

TEST(Secrets, AUrlsPasswordRunsToTheLastAtSignOfItsAuthority) {
    for (const auto& [text, masked] : std::initializer_list<std::pair<const char*, const char*>>{
             {"[URL='http://azs:O'Brien-Fuel-2024@azs.example:8080/p']", "[URL='http://azs:***@azs.example:8080/p']"},
             {"http://azs:p@ss(!)*,;=$&x@azs.example?a=1 and b@c", "http://azs:***@azs.example?a=1 and b@c"},
             {"ftp://u:pa#ss@h http://u:p?w@h", "ftp://u:pa#ss@h http://u:p?w@h"},
             {R"({"u":"http://h:80/","e":"ivan@mail"})", R"({"u":"http://h:80/","e":"ivan@mail"})"},
         }) {
        EXPECT_EQ(mask(text), masked);
    }
}

TEST(Secrets, AUrlsPasswordIsRememberedAsTheClientReadsItAsWrittenAndDecoded) {
    const Scope request;
    remember_url(R"(azs:pa"ss-Secret-1@azs.example:8080)");
    remember_url("https://azs:p%40ss%2BSecret-2@azs.example/p");
    remember_url("http://azs:O'Brien-Secret-3@azs.example/p");
    remember_url("https://u:q%25Secret-4@h");
    EXPECT_EQ(mask(R"(got 'pa"ss-Secret-1', p%40ss%2BSecret-2 and p@ss+Secret-2; O'Brien-Secret-3, q%Secret-4)"),
              "got '***', *** and ***; ***, ***");
}

TEST(Secrets, AnAddressIsReadAsItsOperatorWroteItToTheLastAtSign) {
    // An address, and its password as it may stand in the log on its own.
    for (const auto& [address, password] : std::initializer_list<std::pair<const char*, const char*>>{
             {"http://op:q79075921d07?q22e171d47d6@127.0.0.1:42159", "q79075921d07?q22e171d47d6"},
             {"http://op:pa#ss-0@h/order", "pa#ss-0"},
             {"https://op:pa/ss/Secret-1@h:8080/p?a=1", "pa/ss/Secret-1"},
             {"//u:Secret-2?x@h/p", "Secret-2?x"},
             {"azs:Secr3t@Pass1@h", "Secr3t@Pass1"},
             {"azs:Pa55/w?rd#1@10.0.0.7:8080", "Pa55/w?rd#1"},
             {"azs:p://Secret-3@h", "p://Secret-3"},
             {" https://azs:Secret-4@h\n", "Secret-4"},
         }) {
        const Scope request;
        remember_url(address);
        EXPECT_EQ(mask(std::string("at '") + password + "'"), "at '***'") << address;
        EXPECT_THAT(mask(std::string("[URL='") + address + "/order?apikey=***'] [1/5]"),
                    testing::Not(testing::HasSubstr(password)))
            << address;
    }
}

TEST(Secrets, AUrlsPasswordIsRememberedWhereTheClientWouldRefuseTheUrlOrNotDecodeIt) {
    const Scope request;
    for (const auto* url : {" azs:Secret-5-pass@azs.example:8080\t", "http:// azs:Secret-6-pass@127.0.0.1:80/p",
                            "azs:Secret-7%09pass@azs.example", "azs:Secret-8%20pass phrase@azs.example"}) {
        remember_url(url);
    }
    EXPECT_EQ(mask("Secret-5-pass Secret-6-pass Secret-7\tpass Secret-8 pass phrase"), "*** *** *** ***");
}

}  // namespace
}  // namespace common::secrets
