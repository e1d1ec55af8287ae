#include <initializer_list>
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
