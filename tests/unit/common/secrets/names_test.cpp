#include <initializer_list>
#include <string>
#include <utility>

#include <gmock/gmock.h>

#include "common/secrets.h"

namespace common::secrets {
namespace {

TEST(Secrets, AreMaskedByName) {
    for (const auto& [text, masked] : std::initializer_list<std::pair<const char*, const char*>>{
             {"URL='http://h/p?a=1&apikey=k1,k2,,&b=2'", "URL='http://h/p?a=1&apikey=***&b=2'"},
             {R"({"a":{"cbAuthToken":"x\"y, z","n":1},"PASSWORD" : 12})",
              R"({"a":{"cbAuthToken":***,"n":1},"PASSWORD" : ***})"},
             {R"({"X-API-Key":["a",{"b":"]"}],"n":1})", R"({"X-API-Key":***,"n":1})"},
             {R"({"body":"{\"dbpass\":\"x y\",\"n\":1}"})", R"({"body":"{\"dbpass\":***,\"n\":1}"})"},
             {R"({"body":"{\"dbpass\":\"x\\\"y\\\\\",\"n\":1}"})", R"({"body":"{\"dbpass\":***,\"n\":1}"})"},
             {R"({"proxykey":"cut sho)", R"({"proxykey":***)"},
             {"Authorization: bearer abc.def and on", "Authorization: bearer *** and on"},
             {"Authorization: Bearer Bearer abc.def token=Bearer ghi",
              "Authorization: Bearer Bearer *** token=Bearer ***"},
             // Names as JSON may spell them, and JSON written into a string twice over.
             {R"({"passwor\u0064":"x y","\u0070wd" : "z","apikey"
:"w"})",
              R"({"passwor\u0064":***,"\u0070wd" : ***,"apikey"
:***})"},
             {R"({"a":"{\"b\":\"{\\\"dbpass\\\":\\\"x y\\\",\\\"n\\\":1}\"}"})",
              R"({"a":"{\"b\":\"{\\\"dbpass\\\":***,\\\"n\\\":1}\"}"})"},
             {"https://user:word@host:1/x token='a b'", "https://user:***@host:1/x token='***'"},
             {R"(at C:\Bearer abc.def)", R"(at C:\Bearer ***)"},
             {R"(АЗС='1' http://host:80/ {"keyboard":"x"} key=)", R"(АЗС='1' http://host:80/ {"keyboard":"x"} key=)"},
         }) {
        EXPECT_EQ(mask(text), masked);
    }
}

TEST(Secrets, AreMaskedByNameWhereAnEscapeStandsFarFromWhatTellsThem) {
    const std::string name(300, 'n');
    const std::string blanks(300, ' ');
    for (const auto& [text, masked] : std::initializer_list<std::pair<std::string, std::string>>{
             // The '@' or the ':' of a URL's password escaped, well past its "://".
             {"http://azs:Secret-pass%40azs.example:8080/ping", "http://azs:***%40azs.example:8080/ping"},
             {R"({"url":"http://azs:Secret-pass\u0040azs.example"})", R"({"url":"http://azs:***\u0040azs.example"})"},
             {R"({"url":"http://station-17\u003aSecret-pass@azs.example"})",
              R"({"url":"http://station-17\u003a***@azs.example"})"},
             // A name whose escape stands far before its end.
             {"a=1&passw%6Frd" + name + "=x&b=2", "a=1&passw%6Frd" + name + "=***&b=2"},
             {R"("{\"passw\\u006frd)" + name + R"(\":12345678}")", R"("{\"passw\\u006frd)" + name + R"(\":***}")"},
             {R"("{\"token\")" + blanks + R"(:12345678}")", R"("{\"token\")" + blanks + R"(:***}")"},
         }) {
        EXPECT_EQ(mask(text), masked) << text;
    }
}

TEST(Secrets, AreMaskedByNameWhereAnEscapeStandsInWhatTellsThem) {
    for (const auto& [text, masked] : std::initializer_list<std::pair<const char*, const char*>>{
             // In the name, in a member's quotes, in the quote after '=', in "bearer ", in a URL's '@'.
             {R"({"m":"p%77d=Secret-1 b"})", R"({"m":"p%77d=*** b"})"},
             {R"({"m":"a=1&p\u0077d=Secret-6&b=2"})", R"({"m":"a=1&p\u0077d=***&b=2"})"},
             {R"(x {\"apikey\": \"Secret-2 z\"} y)", R"(x {\"apikey\": ***} y)"},
             {R"({"m":"token=\u0027Secret 3' tail"})", R"({"m":"token=***' tail"})"},
             {R"({"m":"\u0042earer Secret-4xyz tail"})", R"({"m":"\u0042earer *** tail"})"},
             {R"({"m":"{\"x\":\"Authorization: \\u0062earer Secret-8 tail\"}"})",
              R"({"m":"{\"x\":\"Authorization: \\u0062earer *** tail\"}"})"},
             {R"({"m":"http://azs:Secret-5%40host/p"})", R"({"m":"http://azs:***%40host/p"})"},
             {R"({"m":"{\"x\":\"passw%6Frd%3DSecret-7%26b%3D2\"}"})",
              R"({"m":"{\"x\":\"passw%6Frd%3D***%26b%3D2\"}"})"},
         }) {
        EXPECT_EQ(mask(text), masked) << text;
    }
}

TEST(Secrets, AMemberIsMaskedExactlyAsFarAsItReaches) {
    for (const auto& [text, masked] : std::initializer_list<std::pair<const char*, const char*>>{
             {R"({"password":"abc\\","user":"ivan"})", R"({"password":***,"user":"ivan"})"},
             {R"({"apikey":["a\\"],"msg":"pumps 1 and 2"})", R"({"apikey":***,"msg":"pumps 1 and 2"})"},
             {R"({"HTTP": 404, "password": "pa55-w0rd\\", "Description": "pumps 1 and 2 are fine"})",
              R"({"HTTP": 404, "password": ***, "Description": "pumps 1 and 2 are fine"})"},
             {R"("{\"token\":\"x\\\\\",\"user\":\"ivan\"}")", R"("{\"token\":***,\"user\":\"ivan\"}")"},
             {R"(token='abc\\' user='ivan')", R"(token='***' user='ivan')"},
             // A parameter or a bearer token stops short of the backslash that escapes the quote after it.
             {R"("{\"x\":\"apikey=abc\\\\\",\"user\":\"ivan\"}")", R"("{\"x\":\"apikey=***\",\"user\":\"ivan\"}")"},
             {R"({"h":"Bearer abc\"","u":"http://h/?key=a\\\"b"})",
              R"({"h":"Bearer ***\"","u":"http://h/?key=***\"b"})"},
         }) {
        EXPECT_EQ(mask(text), masked) << text;
    }
}

}  // namespace
}  // namespace common::secrets
