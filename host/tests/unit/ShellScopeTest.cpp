#include "ShellScope.h"

#include <gtest/gtest.h>

namespace korvel {

TEST(ShellScope, OpensOnlyWebMailAndTelephoneAddresses) {
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://docs.korvel.example/release-notes", true},
        {"http://127.0.0.1:8750/", true},
        {"https://ab", true},
        {"https://a", false}, // a word character and at least one more
        {"https://", false},
        {"https:///etc/passwd", false},
        {"mailto:podpora@korvel.example", true},
        {"mailto:", false},
        {"tel:+38616000000", false}, // '+' is not a word character
        {"tel:016000000", true},
        {"HTTPS://korvel.example", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"korvel://app/index.html", false},
        {"smb://server/share", false},
        {" https://korvel.example", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShellScope::allows(QString::fromUtf8(c.address)), c.allowed) << c.address;
    }
}

} // namespace korvel
