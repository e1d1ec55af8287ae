#include <array>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "common/secrets.h"
#include "common/secrets/hooks.h"

namespace common::secrets {
namespace {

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
    const auto add_shape = [&](const std::string& shape) {
        texts.emplace_back(shape, repeated(shape));
        texts.emplace_back("in JSON: " + shape, R"({"Id":")" + repeated(escaped(shape)) + R"("})");
        auto deep = shape;
        for (int depth = 0; depth < 4; ++depth) {
            deep = escaped(deep);
        }
        texts.emplace_back("four deep: " + shape, repeated(deep));
    };
    for (const std::string& shape : std::initializer_list<std::string>{
             R"("\/%41")", keys + R"(\/)", "%2541 ", R"("http:\/\/azs.example\/p?a=%41",)", R"(\"password\":\/)",
             R"({"token":{"apikey":[)", "Bearer \\/", "http://a:%40b", "a://b:c%27", R"(%22key=%2F)", "+%2B%25",
             R"("a":"\u0022)", R"(\u005c\u0022key=)", "Bearer%20Bearer%20", R"(":"\\)", "@:@://"}) {
        add_shape(shape);
    }
    // The other shapes that the bench sets beside a plain order.
    for (const std::string& shape :
         std::initializer_list<std::string>{"key=x&", R"(\\\/%2541)", R"(pwd=\")", R"(b=\u0027)", "Bearer%20x%20",
                                            "key=%27", ":/%2F", "%252541", "Bearer%2520x%2520", "key%3Dx%26", "+++"}) {
        add_shape(shape);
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
    constexpr std::size_t kMostPerByte = 32;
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

TEST(Secrets, TheWorkIsCountedWhereBytesAreComparedWhateverTheNumberOfValues) {
    // The table of the long values' runs is keyed anew for each process: where the window of a long repetition meets
    // a run's bit of its filter, it reads a few slots more at every byte. A search by value, or a scan that runs on
    // past what it reads, takes 70 or more.
    constexpr std::size_t kMostPerByte = 40;
    constexpr std::size_t kSize = std::size_t{1} << 16U;
    // Distinct short strings, and one escape at the end: a search for escapes that ran past each string would meet it.
    std::string strings;
    for (int each = 0; strings.size() < kSize; ++each) {
        strings += "\"s" + std::to_string(each) + "\" ";
    }
    strings += R"("\n" "%41")";
    // Values that begin alike, presented and remembered, and a text that holds each of them nearly.
    const Scope request;
    for (int each = 0; each < 16; ++each) {
        present("aaaaaaaaaaab" + std::to_string(each));
        remember("aaaaaaaaaaac-" + std::to_string(each));
    }
    const std::string tail = std::string(kSize, 'a') + std::string(16, '\\') + "%252541";
    for (const std::string_view text : {std::string_view(strings), std::string_view(tail)}) {
        const auto work = detail::work_of(text);
        EXPECT_LE(work, kMostPerByte * text.size()) << work / text.size() << " per byte";
    }
}

TEST(Secrets, TheWorkOfALongValueThatATextRepeatsIsCountedAtEveryByte) {
    constexpr std::size_t kMostPerByte = 32;
    const Scope request;
    const std::string value(std::size_t{4} << 10U, 'a');
    present(value);
    const std::string text(std::size_t{1} << 20U, 'a');
    const auto work = detail::work_of(text);
    EXPECT_LE(work, kMostPerByte * text.size()) << work / text.size() << " per byte";
    EXPECT_EQ(mask("<" + value + ">"), "<***>");
}

}  // namespace
}  // namespace common::secrets
