#include "common/secrets.h"

#include <array>
#include <random>

#include <gmock/gmock.h>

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

TEST(Secrets, AreMaskedByValueUntilTheRequestEnds) {
    const auto* text = R"({"long-value":{},"20":1} [HTTP/200] at long-value)";
    {
        const Scope request;
        remember("long-value");
        remember("20");
        EXPECT_EQ(mask(text), R"({"***":{},"***":1} [HTTP/200] at ***)");
    }
    EXPECT_EQ(mask(text), text);
}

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
    remember_url_password(R"(look at http://azs:O'Brien-Secret-3@azs.example/p, and "https://u:q%25Secret-4@h")");
    EXPECT_EQ(mask(R"(got 'pa"ss-Secret-1', p%40ss%2BSecret-2 and p@ss+Secret-2; O'Brien-Secret-3, q%Secret-4)"),
              "got '***', *** and ***; ***, ***");
}

TEST(Secrets, AreMaskedAsScriptsAndFormsPercentEncodeThem) {
    const Scope request;
    remember("Nk7491/e28a'a22e(!)==");
    remember("station key 2024");
    for (const auto& [text, masked] : std::initializer_list<std::pair<const char*, const char*>>{
             {"reason: 'key Nk7491%2Fe28a'a22e(!)%3D%3D refused'", "reason: 'key *** refused'"},
             {"k=station+key+2024&x=1 k=station%20key+2024", "k=***&x=1 k=***"},
             // A plus that an escape became is a plus.
             {"q=a%2Bb+c", "q=a%2Bb+c"},
         }) {
        EXPECT_EQ(mask(text), masked) << text;
    }
}

TEST(Secrets, APresentedValueHidesOnlyExactlyItselfInEverySpelling) {
    const Scope request;
    remember_whole("x' OR 1=1; DROP TABLE orders --/");
    remember_whole("aaaaaaaaaaaaaaaa");
    for (const auto& [text, masked] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Id='OR 1=1; DROP TABLE orders' token x' OR 1=1; DROP TABLE orders --/.",
              "Id='OR 1=1; DROP TABLE orders' token ***."},
             {R"({"q":"x' OR 1=1; DROP TABLE orders --\/"} k=x%27+OR+1%3D1%3B+DROP+TABLE+orders+--%2F)",
              R"({"q":"***"} k=***)"},
             {"aaaaaaaaaaaaaaa aaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaa ***"},
         }) {
        EXPECT_EQ(mask(text), masked) << text;
    }
}

TEST(Secrets, KeptValuesOutlastAnyNumberOfOthers) {
    const Scope request;
    keep("Nk7491/e28a+a22e==");
    remember("an early value of the request");
    for (int each = 0; each < 100'000; ++each) {
        remember("remembered value number " + std::to_string(each));
    }
    EXPECT_EQ(mask("at Nk7491/e28a+a22e== and an early value of the request"),
              "at *** and an early value of the request");
}

TEST(Secrets, AValueThatHoldsAnotherIsMaskedWhole) {
    const Scope request;
    remember("partner-key");
    remember("partner-key-and-more");
    EXPECT_EQ(mask("at partner-key-and-more, partner-key"), "at ***, ***");
}

TEST(Secrets, AreMaskedAsJsonSpellsThemAtAnyDepth) {
    const Scope request;
    for (const auto* value : {"nk/Zq8+ab/Tt0w==", "key\"with\\quote", "ключ\x01\tёж", "p\U0001F600ss-word", "ab\\c"}) {
        remember(value);
    }
    for (const auto& [text, masked] : std::initializer_list<std::pair<const char*, const char*>>{
             {R"(Data : [{"msg":"nk\/Zq8+ab\/Tt0w==","n":1}])", R"(Data : [{"msg":"***","n":1}])"},
             {R"({"key\"with\\quote":{"on":true}})", R"({"***":{"on":true}})"},
             {R"("\u006e\u006Bnk\u002fZq8+ab/Tt0w==")", R"("\u006e\u006B***")"},
             {R"("\u043a\u043b\u044e\u0447\u0001\t\u0451\u0436" "ключ\u0001\u0009ёж")", R"("***" "***")"},
             {R"("p\ud83d\ude00ss-word" "p\uD83D\uDE00ss-word")", R"("***" "***")"},
             {R"({"body":"{\"k\":\"nk\\\/Zq8+ab\\\/Tt0w==\",\"q\":\"key\\\"with\\\\quote\"}"})",
              R"({"body":"{\"k\":\"***\",\"q\":\"***\"}"})"},
             {R"("{\"a\":\"{\\\"b\\\":\\\"nk\\\\\\\/Zq8+ab\/Tt0w==\\\"}\"}")",
              R"("{\"a\":\"{\\\"b\\\":\\\"***\\\"}\"}")"},
             {R"("ab\c" "ab\\c" "ab\\\\c" "ab\u005cc" "ab\\u005cc")", R"("***" "***" "***" "***" "***")"},
             // Near misses stay: no run of 12 bytes of a value.
             {R"("nk\/Zq8+ab\/T" "key\\"with" "\u043a\u043b\u044e\u0447")",
              R"("nk\/Zq8+ab\/T" "key\\"with" "\u043a\u043b\u044e\u0447")"},
         }) {
        EXPECT_EQ(mask(text), masked) << text;
    }
}

TEST(Secrets, AreMaskedAsJsonWritesThemWithinJsonFourTimesOver) {
    // As a writer that escapes every '/' writes the text into a JSON string.
    const auto escaped = [](std::string_view text) {
        std::string json;
        for (const char c : text) {
            json += c == '"' || c == '\\' || c == '/' ? std::string{'\\', c} : std::string{c};
        }
        return json;
    };
    const Scope request;
    const std::string value = R"(nk/Zq8+a"b\/Tt0w==)";
    remember(value);
    std::string text = "at " + value + ".";
    std::string masked = "at ***.";
    for (int depth = 1; depth <= 4; ++depth) {
        text = escaped(text);
        masked = escaped(masked);
        EXPECT_EQ(mask(text), masked) << depth;
    }
}

TEST(Secrets, AreMaskedWhereverTheyAreCutShort) {
    const Scope request;
    const std::string password = "Pwe4a0Xk93/Lm+q7RtZ2vB8nC1dF6gH0jK5sE3wY9uI4oP7aQ2zX8cV1bN6mM0lL5k";
    const std::string node_key = "Nk7491/e28a+a22e==";
    remember(password);
    remember(node_key);
    const auto cut = [&](std::size_t begin, std::size_t length) { return password.substr(begin, length); };
    for (const auto& [text, masked] : std::initializer_list<std::pair<std::string, std::string>>{
             // PostgreSQL's DETAIL cuts each value of a failing row at 64 bytes.
             {"DETAIL: Failing row contains (7, http://azs:" + cut(0, 50) + "…, 3).",
              "DETAIL: Failing row contains (7, http://azs:***…, 3)."},
             {"at ..." + cut(20, 12) + "... and " + cut(password.size() - 13, 13), "at ...***... and ***"},
             {R"({"msg":"ключ )" + cut(4, 6) + R"(\/)" + cut(11, 9) + R"("})", R"({"msg":"ключ ***"})"},
             // Percent-encoded, as the gateway sends its keys in a URL, and quoted back.
             {R"({"HTTP": 404, "Description": "ключ Nk7491%2Fe28a%2Ba22e%3D%3D отклонен"})",
              R"({"HTTP": 404, "Description": "ключ *** отклонен"})"},
             {"GET /ping?x=1&k=Nk7491%2fe28a%2Ba22e%3d%3D&y=2", "GET /ping?x=1&k=***&y=2"},
             {R"({"url":"http:\/\/s\/p?k=Nk7491%2Fe28a%2Ba22e%253D"})", R"({"url":"http:\/\/s\/p?k=***"})"},
             {"%7B%22pass%22%3A%22x%20y%22%7D%20ok", "%7B%22pass%22%3A***%7D%20ok"},
             // Eleven bytes are no run.
             {"at " + cut(30, 11) + ".", "at " + cut(30, 11) + "."},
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

TEST(Secrets, ATextOfMoreThan4GiBIsMaskedTheSameWay) {
    const Scope request;
    remember("nk/Zq8+ab/Tt0w==");
    for (const auto* text : {R"({"a":"{\"password\":\"x\\\\\",\"u\":1}", "k":"nk\/Zq8+ab\/Tt0"})",
                             "http://u:p@h/?key=nk%2FZq8+ab%2FTt0w%3D%3D&b=1 Bearer abc"}) {
        EXPECT_EQ(detail::mask_with_wide_positions(text), mask(text)) << text;
        EXPECT_NE(mask(text), text);
    }
}

TEST(Secrets, ATextTooLongForNarrowPositionsIsMaskedWithWideOnes) {
    const Scope request;
    remember("nk/Zq8+ab/Tt0w==");
    std::string text;
    while (text.size() < (std::size_t{1} << 17U)) {
        text += R"({"a":"x\/y","k":"nk\/Zq8+ab\/Tt0w==","u":"http://u:p%40h/?password=p%2Fq"} )";
    }
    EXPECT_EQ(detail::mask_with_16_bit_positions(text), mask(text));
    EXPECT_EQ(mask(text).find("Tt0w"), std::string::npos);
}

TEST(Secrets, ATextThatWouldCostMoreWorkThanItsLengthAllowsIsNotShown) {
    const Scope request;
    remember("nk/Zq8+ab/Tt0w==");
    const std::string text = R"({"msg":"pumps \u0031 and 2, key nk\/Zq8+ab\/Tt0w=="})";
    ASSERT_TRUE(mask_within_budget(text));
    detail::set_budget_per_byte(2);
    EXPECT_FALSE(mask_within_budget(text));
    EXPECT_EQ(mask(text), kMask);
    detail::set_budget_per_byte(0);
    EXPECT_EQ(mask_within_budget(text), R"({"msg":"pumps \u0031 and 2, key ***"})");
}

TEST(Secrets, AReadingHoldsAtMostFourBytesForEachByteOfTheText) {
    const auto repeated = [](std::string_view part) {
        constexpr std::size_t kSize = 1 << 16;
        std::string text;
        while (text.size() < kSize) {
            text += part;
        }
        return text;
    };
    for (const auto* part : {R"(\)", R"("\n")", R"("\n"\n)", R"(%41 )", R"(%41"%41")", R"(\u00e9)", R"("\\"")",
                             R"(key=x&)", "\\\\\\\\\\\\\\\\"}) {
        const auto text = repeated(part);
        EXPECT_LE(detail::largest_reading(text), 4 * text.size()) << part;
    }
}

/// Texts built to make a search run on: each shape repeated up to `size`, on its own, as JSON writes it into a string
/// up to four times over, and random mixtures of what the mask reads.
std::vector<std::pair<std::string, std::string>> hostile_texts(std::size_t size) {
    const auto repeated = [&](std::string_view part) {
        std::string text;
        text.reserve(size + part.size());
        while (text.size() < size) {
            text += part;
        }
        return text;
    };
    const auto escaped = [](std::string_view text) {
        std::string json;
        for (const char c : text) {
            json += c == '"' || c == '\\' || c == '/' ? std::string{'\\', c} : std::string{c};
        }
        return json;
    };
    std::string keys;
    for (int each = 0; each < 50; ++each) {
        keys += "key=";
    }
    std::vector<std::pair<std::string, std::string>> texts;
    for (const std::string& shape : std::initializer_list<std::string>{
             R"("\/%41")", keys + R"(\/)", "%2541 ", R"("http:\/\/azs.example\/p?a=%41",)", R"(\"password\":\/)",
             R"({"token":{"apikey":[)", "Bearer \\/", "http://a:%40b", "a://b:c%27", R"(%22key=%2F)", "+%2B%25",
             R"("a":"\u0022)", R"(\u005c\u0022key=)", "Bearer%20Bearer%20", R"(":"\\)", "@:@://"}) {
        texts.emplace_back(shape, repeated(shape));
        texts.emplace_back("in JSON: " + shape, R"({"Id":")" + repeated(escaped(shape)) + R"("})");
        auto deep = shape;
        for (int depth = 0; depth < 4; ++depth) {
            deep = escaped(deep);
        }
        texts.emplace_back("four deep: " + shape, repeated(deep));
    }
    std::mt19937 random(24);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same texts in every run
    const std::array<std::string_view, 20> parts{
        R"(\)", R"(\/)",    R"(\u0041)",  R"(\u0022)", "%25", "%41",     "%2F", "+", "\"",  "'",
        "key=", "password", R"("name":)", "://",       "@",   "Bearer ", ":",   "=", "%5C", "x"};
    for (int mixture = 0; mixture < 4; ++mixture) {
        std::string text;
        std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1 - static_cast<std::size_t>(mixture));
        while (text.size() < size) {
            text += parts.at(pick(random));
        }
        texts.emplace_back("mixture " + std::to_string(mixture), text);
        texts.emplace_back("mixture in JSON " + std::to_string(mixture), R"({"Id":")" + escaped(text) + R"("})");
        texts.emplace_back("mixture four deep " + std::to_string(mixture), escaped(escaped(escaped(escaped(text)))));
    }
    return texts;
}

TEST(Secrets, TheMaskDoesWorkInProportionToTheText) {
    constexpr std::size_t kMostPerByte = 64;
    const Scope request;
    remember("Pwe4a0Xk93/Lm+q7RtZ2vB8nC1dF6gH0jK5sE3wY9uI4oP7aQ2zX8cV1bN6mM0lL5k");
    remember("nk/Zq8+ab/Tt0w==");
    remember("20");
    for (const std::size_t size : {std::size_t{1} << 10U, std::size_t{1} << 15U, std::size_t{1} << 20U}) {
        for (const auto& [shape, text] : hostile_texts(size)) {
            const auto work = detail::work_of(text);
            ASSERT_LE(work, kMostPerByte * text.size())
                << shape << " at " << text.size() << " bytes: " << work / text.size() << " per byte";
        }
    }
}

TEST(Secrets, AnUnsetKeyMatchesNothing) {
    EXPECT_TRUE(key_matches("abc", "abc") && equal("", ""));
    EXPECT_FALSE(key_matches("", "") || key_matches("abcabc", "abc") || key_matches("ab", "abc") ||
                 key_matches("abC", "abc"));
}

}  // namespace
}  // namespace common::secrets
