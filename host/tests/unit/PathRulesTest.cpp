/*
 * Checks the path rules for folders and files named by the client. localPath turns an absolute
 * path or a file URL into a local path. It refuses other schemes, network shares, device paths,
 * parent steps, and relative or empty input. newFilePath adds that a new file must have one of the
 * allowed kinds and must not name a device. Network shares pass only when the machine-wide setting
 * allows them, and the small path helpers are checked on plain examples.
 */
#include "PathRules.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace korvel {

TEST(PathRules, AcceptsAbsolutePathsAndFileAddressesOnly) {
    struct Case {
        const char* input;
        const char* path;  // expected local path, or null when refused
        const char* error; // expected refusal text
    };
    // A trailing slash is dropped, and percent escapes in a file URL are decoded as UTF-8.
    // Backslashes count as separators too: a path starting with two backslashes is a share, a dot
    // or question mark after them makes it a device, and a backslash parent step is traversal.
    const Case cases[] = {
        {"/home/ana/izvoz", "/home/ana/izvoz", nullptr},
        {"/home/ana/izvoz/", "/home/ana/izvoz", nullptr},
        {"file:///home/ana/izvoz", "/home/ana/izvoz", nullptr},
        {"file:///home/ana/ra%C4%8Duni", "/home/ana/ra\xC4\x8Duni", nullptr},
        {"https://korvel.example/a", nullptr, "Must be a file URL."},
        {"korvel://app/index.html", nullptr, "Must be a file URL."},
        {"smb://server/share", nullptr, "Must be a file URL."},
        {"\\\\streznik\\racunovodstvo", nullptr, "Network folders are not allowed."},
        {"//streznik/racunovodstvo/izvoz", nullptr, "Network folders are not allowed."},
        {"file://streznik/racunovodstvo", nullptr, "Network folders are not allowed."},
        {"\\\\.\\PhysicalDrive0", nullptr, "Device paths are not allowed."},
        {"//?/C:/izvoz", nullptr, "Device paths are not allowed."},
        {"/home/ana/../../etc/passwd", nullptr, "Path traversal is not allowed."},
        {"file:///home/ana/../../etc", nullptr, "Path traversal is not allowed."},
        {"/home/ana\\..\\bob", nullptr, "Path traversal is not allowed."},
        {"izvoz/racuni", nullptr, "Path must be absolute."},
        {"", nullptr, "Path is empty."},
    };
    for (const Case& c : cases) {
        const auto result = PathRules::localPath(QString::fromUtf8(c.input));
        if (c.path) {
            ASSERT_TRUE(result.ok()) << c.input << ": " << result.error().message.toStdString();
            EXPECT_EQ(result.value(), QString::fromUtf8(c.path)) << c.input;
        } else {
            ASSERT_FALSE(result.ok()) << c.input;
            EXPECT_EQ(result.error().message, QString::fromUtf8(c.error)) << c.input;
        }
    }
}

TEST(PathRules, NewFilesOnlyOfTheProductsKindsAndNeverOnDevices) {
    struct Case {
        const char* input;
        const char* error; // null when accepted
    };
    const char* const device = "Device paths are not allowed.";
    const char* const kind = "Only xml, pdf, zip files can be written.";
    // The kind check ignores case and looks only at the last extension, so a name with no
    // extension, or with another one after xml, is refused. Reserved device names such as NUL,
    // CON, COM1 or LPT9 are refused as devices, in a folder or a file name, with or without an
    // extension. So are names ending in a dot or a space or holding a colon, even in forward-slash
    // paths.
    const Case cases[] = {
        {"/home/ana/izvoz/Invoice 12.xml", nullptr},
        {"/home/ana/izvoz/Invoice 12.PDF", nullptr},
        {"file:///home/ana/izvoz/paket.zip", nullptr},
        {"//streznik/racunovodstvo/izvoz/racun.xml", "Network folders are not allowed."},
        {"/home/ana/izvoz/racun.exe", kind},
        {"/home/ana/izvoz/racun.xml.lnk", kind},
        {"/home/ana/.profile", kind},
        {"/home/ana/izvoz/racun", kind},
        {"\\\\.\\C:\\racun.xml", device},
        {"\\\\?\\C:\\racun.xml", device},
        {"//./pipe/racun.xml", device},
        {"//?/UNC/streznik/racun.xml", device},
        {"\\\\streznik\\izvoz\\racun.xml", "Network folders are not allowed."},
        {"/home/ana/izvoz/NUL.xml", device},
        {"/home/ana/izvoz/con", device},
        {"/home/ana/COM1/racun.xml", device},
        {"/home/ana/izvoz/lpt9.pdf", device},
        {"/home/ana/izvoz/racun.xml.", device},
        {"/home/ana/izvoz/racun.xml ", device},
        {"/home/ana/izvoz/racun.xml:skrito", device},
        {"/home/ana/../ana/racun.xml", "Path traversal is not allowed."},
    };
    for (const Case& c : cases) {
        const auto result = PathRules::newFilePath(QString::fromUtf8(c.input));
        if (!c.error) {
            EXPECT_TRUE(result.ok()) << c.input << ": " << result.error().message.toStdString();
        } else {
            ASSERT_FALSE(result.ok()) << c.input;
            EXPECT_EQ(result.error().message, QString::fromUtf8(c.error)) << c.input;
        }
    }
}

TEST(PathRules, NetworkSharesOnlyWhereTheMachineAllowsThem) {
    QTemporaryDir machine;
    ASSERT_TRUE(machine.isValid());
    // Points the machine scope at an empty temporary folder, so the test starts with no setting
    // and writes none outside it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, machine.path());
    const QString share = QStringLiteral("//streznik/racunovodstvo/racun.xml");
    EXPECT_FALSE(PathRules::newFilePath(share).ok());
    {
        QSettings settings(QSettings::NativeFormat, QSettings::SystemScope,
                           QStringLiteral("Korvel"), QStringLiteral("Korvel"));
        settings.setValue(QStringLiteral("allowNetworkFolders"), true);
    }
    EXPECT_TRUE(PathRules::newFilePath(share).ok());
    EXPECT_TRUE(PathRules::localPath(QStringLiteral("//streznik/racunovodstvo")).ok());
    // Devices stay refused whatever the machine allows.
    EXPECT_FALSE(PathRules::localPath(QStringLiteral("\\\\.\\PhysicalDrive0")).ok());
    // The key is removed so that shares are refused again for tests that run after this one.
    QSettings(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Korvel"),
              QStringLiteral("Korvel"))
        .remove(QStringLiteral("allowNetworkFolders"));
}

TEST(PathRules, JoinsAndSplitsPaths) {
    EXPECT_EQ(PathRules::join({"/home/ana", "izvoz", "racun.xml"}), "/home/ana/izvoz/racun.xml");
    // An absolute later part replaces everything before it, and empty parts are skipped.
    EXPECT_EQ(PathRules::join({"/home/ana/", "/srv/izvoz"}), "/srv/izvoz");
    EXPECT_EQ(PathRules::join({"/home/ana", "", "a.pdf"}), "/home/ana/a.pdf");
    EXPECT_EQ(PathRules::dirname("/home/ana/racun.xml"), "/home/ana");
    EXPECT_EQ(PathRules::basename("/home/ana/racun.xml"), "racun.xml");
    // extname gives only the last extension, without its dot.
    EXPECT_EQ(PathRules::extname("/home/ana/racun.tar.gz"), "gz");
    EXPECT_TRUE(PathRules::isAbsolute("/home"));
    EXPECT_FALSE(PathRules::isAbsolute("home"));
}

} // namespace korvel
