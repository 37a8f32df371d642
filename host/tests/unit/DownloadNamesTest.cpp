/*
 * Checks the download name rules. clean turns a suggested name into a file name, and reserve picks
 * the first free name in a folder and creates that file at once, so each later call in the same
 * folder sees it as taken. The reserve cases run in order against one folder, so each expected
 * name depends on the names reserved before it and on the file placed there first.
 */
#include "DownloadNames.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel {

// The table the service and the client are tested against too.
TEST(DownloadNames, CleansTheSuggestedNameAsTheSharedTableSays) {
    QFile file(QStringLiteral(KORVEL_FILE_NAME_CASES));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << KORVEL_FILE_NAME_CASES;
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).object()["cases"].toArray();
    ASSERT_FALSE(cases.isEmpty());
    for (const QJsonValue& c : cases) {
        // An empty expected name in the table means the cleaned result falls back to the default
        // name.
        const QString clean = c["clean"].toString();
        EXPECT_EQ(DownloadNames::clean(c["name"].toString()),
                  clean.isEmpty() ? QStringLiteral("download") : clean)
            << c["name"].toString().toStdString();
    }
}

TEST(DownloadNames, LongNamesKeepTheirExtension) {
    // 404 characters go in and at most 160 come out; ending in a.pdf shows that the stem is cut
    // and the extension kept.
    const QString name = DownloadNames::clean(QString(400, QLatin1Char('a')) + ".pdf");
    EXPECT_LE(name.size(), 160);
    EXPECT_TRUE(name.endsWith(QLatin1String("a.pdf"))) << name.toStdString();
}

TEST(DownloadNames, ReservesTheNextFreeNameWithoutTouchingOthers) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile taken(folder.filePath("racun (1).pdf"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("kept");
    taken.close();

    struct Case {
        const char* name;
        const char* reserved;
    };
    // The first pdf takes its bare name. The second skips (1), which is already on disk, and gets
    // (2). The counter goes before the last dot only, so the tar part stays in the stem.
    const Case cases[] = {
        {"racun.pdf", "racun.pdf"},
        {"racun.pdf", "racun (2).pdf"},
        {"racun.pdf", "racun (3).pdf"},
        {"paket", "paket"},
        {"paket", "paket (1)"},
        {"arhiv.tar.gz", "arhiv.tar.gz"},
        {"arhiv.tar.gz", "arhiv.tar (1).gz"},
    };
    for (const Case& c : cases) {
        const auto path = DownloadNames::reserve(folder.path(), QString::fromUtf8(c.name));
        ASSERT_TRUE(path.ok()) << c.name << ": " << path.error().message.toStdString();
        EXPECT_EQ(path.value(), folder.filePath(QString::fromUtf8(c.reserved))) << c.name;
        EXPECT_TRUE(QFile::exists(path.value()));
    }
    // The file that was there first must still hold its bytes, so reserving did not overwrite it.
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "kept");
}

TEST(DownloadNames, AFolderThatCannotBeWrittenIsAnError) {
    QTemporaryDir folder;
    // The folder does not exist, so reserving fails with a message that names the file.
    const auto path =
        DownloadNames::reserve(QDir(folder.path()).filePath("missing"), QStringLiteral("a.pdf"));
    ASSERT_FALSE(path.ok());
    EXPECT_TRUE(path.error().message.startsWith(QLatin1String("Cannot save a.pdf in ")))
        << path.error().message.toStdString();
}

} // namespace korvel
