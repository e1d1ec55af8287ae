#include <initializer_list>
#include <string>
#include <utility>

#include <gmock/gmock.h>

#include "common/secrets.h"
#include "common/secrets/hooks.h"

namespace common::secrets {
namespace {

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

TEST(Secrets, RepeatedStretchesAreMaskedEachAsItReads) {
    const Scope request;
    remember("nk/Zq8+ab/Tt0w==");
    // Alike but for an escape, a quote or what follows them: each is read as it stands.
    const std::string units[][2] = {
        {R"("{\"password\":\"s3cr3t value\"}",)", R"("{\"password\":***}",)"},
        {R"("{\"passwor\\u0064\":\"s3cr3t value\"}",)", R"("{\"passwor\\u0064\":***}",)"},
        {R"("{\"passwor\\u0064\":\"s3cr3t value\"}" ,)", R"("{\"passwor\\u0064\":***}" ,)"},
        {R"("{\"parole\":\"s3cr3t value\"}",)", R"("{\"parole\":\"s3cr3t value\"}",)"},
        {R"("nk\\/Zq8+ab\\/Tt0w==",)", R"("***",)"},
        {R"("nk\\/Zq8+ab\\/Tt0w=+",)", R"("***+",)"},
        {R"("nk\\/Zq8+ab\\/Tt",)", R"("***",)"},
        {R"("nk\\/Zq8+ab\\/",)", R"("nk\\/Zq8+ab\\/",)"},
        {R"("http:\/\/azs:s3cr3t%40azs.example\/p?a=%41",)", R"("http:\/\/azs:***%40azs.example\/p?a=%41",)"},
    };
    std::string text;
    std::string masked;
    for (int round = 0; round < 3; ++round) {
        for (const auto& [unit, hidden] : units) {
            text += unit;
            masked += hidden;
        }
    }
    EXPECT_EQ(mask("[" + text + "]"), "[" + masked + "]");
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

}  // namespace
}  // namespace common::secrets
