#include "common/secrets.h"

#include <gmock/gmock.h>

namespace common::secrets {
namespace {

TEST(Secrets, AnUnsetKeyMatchesNothing) {
    EXPECT_TRUE(key_matches("abc", "abc") && equal("", ""));
    EXPECT_FALSE(key_matches("", "") || key_matches("abcabc", "abc") || key_matches("ab", "abc") ||
                 key_matches("abC", "abc"));
}

}  // namespace
}  // namespace common::secrets
