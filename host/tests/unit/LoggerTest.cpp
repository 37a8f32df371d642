/*
 * Checks the log writer: the line format in UTC, the size limit applied once when the file is
 * opened, and the minimum level filter. Each test opens, writes to and closes a Logger on a file
 * in a temporary folder, then reads the file back.
 */
#include "Logger.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace korvel {

TEST(Logger, FormatsBracketedUtcLines) {
    // 15:45:12 at an offset of 7200 seconds, two hours east, is 13:45:12 in UTC, which is what the
    // line shows.
    const QDateTime local(QDate(2025, 1, 31), QTime(15, 45, 12), QTimeZone(7200));
    EXPECT_EQ(Logger::formatLine(local, LogLevel::Info, QStringLiteral("updater"),
                                 QStringLiteral("checking for updates")),
              QStringLiteral("[2025-01-31][13:45:12][updater][INFO] checking for updates"));
}

TEST(Logger, ReplacesOnlyFilesLargerThanTheLimitAtStart) {
    struct Case {
        qint64 size;
        bool kept;
    };
    // The sizes are one below, at and one above the 40000 limit. Only the larger file is replaced;
    // the others are kept and appended to.
    for (const Case c : {Case{39999, true}, Case{40000, true}, Case{40001, false}}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Korvel.log"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(c.size, 'x'));
        file.close();

        Logger logger;
        ASSERT_TRUE(logger.open(path, 40000, LogLevel::Info));
        logger.write(LogLevel::Info, QStringLiteral("korvel"), QStringLiteral("started"));
        logger.close();

        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_EQ(content.startsWith("xxxx"), c.kept) << c.size;
        EXPECT_TRUE(content.endsWith("[korvel][INFO] started\n")) << c.size;
    }
}

TEST(Logger, LeavesOutLevelsBelowTheMinimum) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Korvel.log"));
    Logger logger;
    ASSERT_TRUE(logger.open(path, 40000, LogLevel::Info));
    // Debug is below the Info minimum and is dropped, so only one line is written.
    logger.write(LogLevel::Debug, QStringLiteral("korvel"), QStringLiteral("hidden"));
    logger.write(LogLevel::Warn, QStringLiteral("korvel"), QStringLiteral("shown"));
    logger.close();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_EQ(content.count('\n'), 1);
    EXPECT_TRUE(content.endsWith("[korvel][WARN] shown\n"));
}

} // namespace korvel
