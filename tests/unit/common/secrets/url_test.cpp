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

}  // namespace
}  // namespace common::secrets
