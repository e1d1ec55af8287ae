#include "common/text.h"

#include <gmock/gmock.h>

#include "common/ptr.h"

namespace common::_str {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Optional;

TEST(Text, TheTwoSplitsDifferInATrailingSeparator) {
    EXPECT_THAT(split(";a;;b;", ';'), ElementsAre("", "a", "", "b"));
    EXPECT_THAT(split("a::b::", std::string("::")), ElementsAre("a", "b", ""));
    EXPECT_THAT(split(";", ';'), ElementsAre(""));
    EXPECT_THAT(split("", std::string(";")), IsEmpty());

    std::vector<std::string> items{"old"};
    EXPECT_EQ(split2v("a", ';', &items), 0);
    EXPECT_THAT(items, ElementsAre("a"));
    EXPECT_EQ(split2v("a", ';', nullptr), -1);
}

TEST(Text, NumbersReportFailureByCodeAndThenWriteNothing) {
    int number = 7;
    std::size_t consumed = 0;
    EXPECT_EQ(_stoi("", &number), -1);
    EXPECT_EQ(_stoi("2147483648", &number), -2);
    EXPECT_EQ(_stoi("1", &number, nullptr, 99), -3);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(_stoi(" -12abc", &number, &consumed), 0);
    EXPECT_EQ(number, -12);
    EXPECT_EQ(consumed, 4U);

    long wide = 0;
    double real = 0;
    EXPECT_EQ(_stol("9223372036854775808", &wide), -2);
    EXPECT_EQ(_stod("1e999", &real), -2);
    EXPECT_FALSE(leading_number("nan"));
}

TEST(Text, AListOfIntegersHoldsNothingElse) {
    EXPECT_THAT(int_list("1, -2 ,3"), Optional(ElementsAre(1, -2, 3)));
    for (const char* text : {"1,", "1,,2", "1) OR (1=1", "1.5", "99999999999"}) {
        EXPECT_FALSE(int_list(text)) << text;
    }
}

TEST(Text, FlagsPaddingAndCase) {
    EXPECT_TRUE(str2bool("Enabled") && str2bool("onion") && str2bool("1000"));
    EXPECT_FALSE(str2bool("y") || str2bool(""));
    EXPECT_EQ(str_left_fill("7", 3, '0'), "007");
    EXPECT_EQ(str_right_fill("long", -1, '.'), "long");
    EXPECT_EQ(str_left_fill("", 10'000, ' ').size(), 4096U);
    EXPECT_TRUE(str_ignoreCase_cmp("Norvata", "NORVATA"));
    EXPECT_FALSE(str_ignoreCase_cmp("Norvata", "NORVATA-DUMMY"));
}

TEST(Text, BuffersAreTerminatedCopies) {
    const ptr::Owner<wchar_t, wfree> wide(str2wc("text"));
    const ptr::Owner<char, cfree> narrow(wtoc(wide.get(), 5));
    const ptr::Owner<char, cfree> cut(str2cbuf(std::string("a\0b", 3)));
    EXPECT_STREQ(narrow.get(), "text");
    EXPECT_STREQ(cut.get(), "a");
}

}  // namespace
}  // namespace common::_str
