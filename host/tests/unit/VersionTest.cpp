/*
 * Checks that Version::parse accepts semantic versions and that its ordering follows
 * semantic-version precedence.
 */
#include "Version.h"

#include <gtest/gtest.h>

namespace korvel {

TEST(Version, OrdersBySemanticVersionPrecedence) {
    // Each version is lower than the next one.
    const char* ascending[] = {
        "0.9.9",        "1.9.3",         "1.9.4-alpha", "1.9.4-alpha.1", "1.9.4-alpha.beta",
        "1.9.4-beta.2", "1.9.4-beta.11", "1.9.4",       "1.9.10",        "1.10.0",
        "2.0.0"};
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto lower = Version::parse(ascending[i]);
        const auto higher = Version::parse(ascending[i + 1]);
        ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
        EXPECT_TRUE(*lower < *higher) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_FALSE(*higher < *lower) << ascending[i + 1] << " !< " << ascending[i];
    }
    // Build metadata is ignored in equality and a leading "v" is accepted.
    EXPECT_TRUE(*Version::parse("1.9.4+build.7") == *Version::parse("v1.9.4"));
}

TEST(Version, RefusesWhatIsNotASemanticVersion) {
    // Covers empty text, two or four parts, a leading zero, a non-numeric part, an empty
    // pre-release, surrounding spaces and an oversized number.
    for (const char* text : {"", "1.9", "1.9.4.0", "01.9.4", "1.9.x", "1.9.4-", " 1.9.4", "1.9.4 ",
                             "9999999999.0.0"}) {
        EXPECT_FALSE(Version::parse(text)) << text;
    }
}

} // namespace korvel
