#include "DownloadNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel {

TEST(DownloadNames, CleansTheSuggestedNameIntoOneFileName) {
    struct Case {
        const char* suggested;
        const char* clean;
    };
    const Case cases[] = {
        {"Racun 2025-014.pdf", "Racun 2025-014.pdf"},
        {"ra\xC4\x8Dun \xC5\xA1t. 12.xml", "ra\xC4\x8Dun \xC5\xA1t. 12.xml"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"..\\..\\Windows\\win.ini", "_.._Windows_win.ini"},
        {"/absolute/path.zip", "_absolute_path.zip"},
        {"a\tb\nc\x7f.pdf", "a_b_c_.pdf"},
        {"invoice:stream.pdf", "invoice_stream.pdf"},
        {"what?<>|\"*.pdf", "what______.pdf"},
        {".hidden.pdf", "hidden.pdf"},
        {"  racun.pdf. . ", "racun.pdf"},
        {"CON.pdf", "_CON.pdf"},
        {"lpt1", "_lpt1"},
        {"", "download"},
        {" ... ", "download"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadNames::clean(QString::fromUtf8(c.suggested)), QString::fromUtf8(c.clean))
            << c.suggested;
    }
}

TEST(DownloadNames, LongNamesKeepTheirExtension) {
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
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "kept");
}

TEST(DownloadNames, AFolderThatCannotBeWrittenIsAnError) {
    QTemporaryDir folder;
    const auto path =
        DownloadNames::reserve(QDir(folder.path()).filePath("missing"), QStringLiteral("a.pdf"));
    ASSERT_FALSE(path.ok());
    EXPECT_TRUE(path.error().message.startsWith(QLatin1String("Cannot save a.pdf in ")))
        << path.error().message.toStdString();
}

} // namespace korvel
