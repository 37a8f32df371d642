/*
 * Checks the asset table packed into the binary against the fixture web build it was made from,
 * and the scheme handler that maps request paths onto that table. Each file on disk must have an
 * entry under its path relative to the build root, and that entry's inflated bytes must equal the
 * file. The table may hold no other entries.
 */
#include "SchemeHandler.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace korvel {

// The fixture web build is packed into this test by the same generator as the client.
TEST(EmbeddedAssets, HoldEveryFileOfTheBuildByteForByte) {
    const AssetTable table = embeddedAssets();
    const QString root = QStringLiteral(KORVEL_FIXTURE_DIST);
    int files = 0;
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); ++files) {
        const QString path = it.next();
        // Keys keep the leading slash, so the build root followed by /index.html gives the key
        // /index.html.
        const QString key = path.mid(root.size());
        const AssetEntry* entry = table.find(key);
        ASSERT_NE(entry, nullptr) << key.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(AssetTable::inflate(*entry), file.readAll()) << key.toStdString();
    }
    // The count goes up after each checked file; equal counts mean the table holds nothing beyond
    // the build.
    EXPECT_EQ(table.size(), std::size_t(files));
    EXPECT_STREQ(table.find(u"/index.html")->mimeType, "text/html");
    EXPECT_STREQ(table.find(u"/assets/fixture.js")->mimeType, "text/javascript");
}

TEST(EmbeddedAssets, CorruptEntriesAreNotServed) {
    const unsigned char garbage[] = {1, 2, 3, 4};
    // Bytes that do not inflate give a result that tests false, so they are not served.
    EXPECT_FALSE(AssetTable::inflate(AssetEntry{"/x", "text/plain", garbage, sizeof garbage, 10}));
}

TEST(SchemeHandler, AnswersTheEntryPageForRoutesButNotForMissingAssets) {
    const SchemeHandler handler(embeddedAssets(), QUrl("korvel://app"), "/index.html");
    struct Case {
        const char* path;
        const char* served;
    };
    // An empty path, the root and unknown routes all get the entry page. A missing file under the
    // asset folder gets null rather than the page.
    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/second.html", "/second.html"},
        {"/assets/fixture.js", "/assets/fixture.js"},
        {"/dashboard/invoices/42", "/index.html"},
        {"/assets/missing.js", nullptr},
    };
    for (const Case& c : cases) {
        const AssetEntry* entry = handler.resolve(QString::fromLatin1(c.path));
        if (c.served) {
            ASSERT_NE(entry, nullptr) << c.path;
            EXPECT_STREQ(entry->path, c.served) << c.path;
        } else {
            EXPECT_EQ(entry, nullptr) << c.path;
        }
    }
}

} // namespace korvel
