/*
 * Checks which addresses ShellScope::allows passes on to be opened: lower-case https or http with
 * a real host, mailto with an address, and tel numbers, each up to kMaxAddressLength characters.
 */
#include "ShellScope.h"

#include <gtest/gtest.h>

namespace korvel {

TEST(ShellScope, OpensOnlyWebMailAndTelephoneAddresses) {
    struct Case {
        const char* address;
        bool allowed;
    };
    // A tel number may start with one plus sign and then holds only digits, spaces and hyphens.
    // Parameters, a star, a hash and any newline, even a trailing one, are refused, as are
    // upper-case schemes and leading spaces.
    const Case cases[] = {
        {"https://docs.korvel.example/release-notes", true},
        {"http://127.0.0.1:8750/", true},
        {"https://ab", true},
        {"https://a", false}, // a word character and at least one more
        {"https://", false},
        {"https:///etc/passwd", false},
        {"mailto:podpora@korvel.example", true},
        {"mailto:", false},
        {"tel:+38616000000", true},
        {"tel:+386 1 600 00 00", true},
        {"tel:016-000-000", true},
        {"tel:016000000", true},
        {"tel:", false},
        {"tel:+", false},
        {"tel:++386", false},
        {"tel:+386;ext=1", false},
        {"tel:+386\n1", false},
        {"tel:*31#", false},
        {"tel:+386\n", false},
        {"HTTPS://korvel.example", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"korvel://app/index.html", false},
        {"smb://server/share", false},
        {" https://korvel.example", false},
        {"", false},
    };
    // The prefix is 23 characters, so longest is exactly at the limit; one more character is
    // refused.
    const QString longest = QStringLiteral("https://korvel.example/") +
                            QString(ShellScope::kMaxAddressLength - 23, QLatin1Char('a'));
    for (const Case& c : cases) {
        EXPECT_EQ(ShellScope::allows(QString::fromUtf8(c.address)), c.allowed) << c.address;
    }
    EXPECT_TRUE(ShellScope::allows(longest));
    EXPECT_FALSE(ShellScope::allows(longest + QLatin1Char('a')));
}

} // namespace korvel
