/*
 * Checks the operation grants per window. mainWindow allows the listed client operations to the
 * window named main only, matched case-sensitively, and fromJson reads one window's grant from
 * JSON text.
 */
#include "PermissionSet.h"

#include <gtest/gtest.h>

namespace korvel {

TEST(PermissionSet, MainWindowGrantsTheClientsOperationsAndNothingElse) {
    const PermissionSet set = PermissionSet::mainWindow();
    for (const char* operation :
         {"readAppVersion", "getMachineUid", "openExternal", "checkForUpdate", "downloadAndInstall",
          "relaunchHost", "joinPath", "pathExists", "readDirectory", "downloadToFile"}) {
        EXPECT_TRUE(set.allows("main", operation)) << operation;
    }
    // Names are matched exactly: a different case or an empty name is refused, as are operations
    // outside the list.
    for (const char* operation : {"setWindowSize", "execute", "", "READAPPVERSION", "writeFile",
                                  "saveDialog", "exitHost"}) {
        EXPECT_FALSE(set.allows("main", operation)) << operation;
    }
    EXPECT_FALSE(set.allows("popup", "readAppVersion"));
}

TEST(PermissionSet, RefusesMalformedGrants) {
    // A grant must be an object with a window name and an operations array of non-empty strings.
    for (const char* json : {"", "[]", R"({"window": "main"})", R"({"operations": ["a"]})",
                             R"({"window": "main", "operations": [1]})",
                             R"({"window": "main", "operations": [""]})"}) {
        EXPECT_FALSE(PermissionSet::fromJson(json).ok()) << json;
    }
    const auto set = PermissionSet::fromJson(R"({"window": "w", "operations": ["a", "b"]})");
    ASSERT_TRUE(set.ok());
    EXPECT_TRUE(set.value().allows("w", "b"));
    EXPECT_FALSE(set.value().allows("main", "a"));
}

} // namespace korvel
