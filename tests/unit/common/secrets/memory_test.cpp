#include <initializer_list>
#include <random>
#include <string>
#include <utility>

#include <gmock/gmock.h>

#include "common/secrets.h"
#include "common/secrets/hooks.h"

namespace common::secrets {
namespace {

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

TEST(Secrets, ARequestThatCouldNotRememberAValueWritesNoLineThatMayHoldIt) {
    const std::string first = "first-password-of-the-key-block";
    {
        const Scope request;
        remember(first);
        // Far more than a request may remember: the oldest values are let go.
        for (int each = 0; each < 20'000; ++each) {
            remember(std::to_string(each) + std::string(1000, 'p'));
        }
        EXPECT_EQ(mask_within_budget("host " + first), std::nullopt);
    }
    {
        const Scope request;
        remember(std::string(std::size_t{65} << 10U, 'z'));  // Longer than any secret is.
        EXPECT_EQ(mask_within_budget("a line"), std::nullopt);
    }
    const Scope next;
    remember(first);
    EXPECT_EQ(mask_within_budget("host " + first), "host ***");
}

TEST(Secrets, APresentedValueHidesOnlyExactlyItselfInEverySpelling) {
    const Scope request;
    present("x' OR 1=1; DROP TABLE orders --/");
    present("aaaaaaaaaaaaaaaa");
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

TEST(Secrets, APresentedValueIsTheCallersWordOnceRefusedAndAShortOneCountsOnlyBetweenQuotes) {
    const Scope request;
    present("ORD-77-refused");
    present("ORD-77-kept-key");
    present("e");
    EXPECT_EQ(mask("ORD-77-refused ORD-77-kept-key tvgate 'e'"), "*** *** tvgate '***'");
    refuse("ORD-77-refused");
    keep("ORD-77-kept-key");
    present("ORD-77-refused");  // Once refused, it stays the caller's word.
    EXPECT_EQ(mask("ORD-77-refused ORD-77-kept-key ORD-77-kept- tvgate 'e' apikey=ORD-77-refused"),
              "ORD-77-refused *** *** tvgate '***' apikey=***");
}

TEST(Secrets, ALookUpReadsWhatTheRequestOfferedNoMoreThanOnce) {
    const Scope request;
    std::string list;
    for (int key = 0; key < 30'000; ++key) {
        list += "k,";
    }
    list += "its-key";
    offer(list);
    offer("the-callers-word");
    const auto before = detail::work_done();
    for (int station = 0; station < 1'000; ++station) {  // Keys that the route looks up beside those offered.
        keep("station-key-" + std::to_string(station));
    }
    keep("its-key");  // The last key of the list: the list is the place that the route reads.
    EXPECT_LE(detail::work_done() - before, 2 * list.size());
    EXPECT_EQ(mask("the-callers-word and its-key"), "the-callers-word and ***");
}

TEST(Secrets, AValueRefusedAmongOthersIsShownWhateverWasRefusedBefore) {
    const Scope request;
    for (const auto* value : {"value-1", "value-2", "value-3"}) {
        present(value);
    }
    refuse("value-2");
    present("value-4");
    refuse("value-3");
    EXPECT_EQ(mask("value-1 value-2 value-3 value-4"), "*** value-2 value-3 ***");
}

TEST(Secrets, KeptValuesOutlastAnyNumberOfOthers) {
    const Scope request;
    keep("Nk7491/e28a+a22e==");
    remember("an early value of the request");
    for (int each = 0; each < 100'000; ++each) {
        remember("remembered value number " + std::to_string(each));
    }
    // Some 3 MB of others: the early one is remembered still, as is the kept one.
    EXPECT_EQ(mask("at Nk7491/e28a+a22e== and an early value of the request"), "at *** and ***");
}

TEST(Secrets, WhatFindsTheRememberedValuesHoldsAndCostsAFewBytesForEachOfTheirs) {
    constexpr std::size_t kRemembered = std::size_t{256} << 10U;
    constexpr std::size_t kMostPerByte = 8;
    std::mt19937 random(37);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same values in every run
    std::uniform_int_distribution<int> letter('0', 'z');
    // Long passwords, as in a large network's addresses, and shorter ones, each of bytes that no other repeats.
    for (const std::size_t length : {std::size_t{1000}, std::size_t{40}}) {
        const Scope request;
        std::string value;
        for (std::size_t remembered = 0; remembered < kRemembered; remembered += length) {
            value.clear();
            for (std::size_t at = 0; at < length; ++at) {
                value += static_cast<char>(letter(random));
            }
            remember(value);
        }
        const auto [bytes, steps] = detail::made_of_remembered();
        EXPECT_LE(bytes, kMostPerByte * kRemembered) << length;
        EXPECT_LE(steps, kMostPerByte * kRemembered) << length;
        EXPECT_EQ(mask("at " + value.substr(length / 2, 12) + "."), "at ***.") << length;
    }
}

TEST(Secrets, AValueThatHoldsAnotherIsMaskedWhole) {
    const Scope request;
    remember("partner-key");
    remember("partner-key-and-more");
    EXPECT_EQ(mask("at partner-key-and-more, partner-key"), "at ***, ***");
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

}  // namespace
}  // namespace common::secrets
