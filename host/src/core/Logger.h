#pragma once

#include "LogLevel.h"

#include <QFile>
#include <QMutex>
#include <QString>

namespace korvel {

/// The host's log: every line to standard output and to one file, which is begun anew at
/// start when it has grown past its limit.
class Logger {
public:
    static Logger& instance();

    /// Opens `path`, first deleting it when it is larger than `maxBytes`.
    bool open(const QString& path, qint64 maxBytes, LogLevel minimumLevel);
    void close();
    void write(LogLevel level, const QString& module, const QString& message);

    /// [2025-01-31][13:45:12][updater][INFO] message, in UTC.
    static QString formatLine(const QDateTime& when, LogLevel level, const QString& module,
                              const QString& message);
    /// Deletes the file when it is larger than `maxBytes`; a file of exactly that size stays.
    static void dropIfLarger(const QString& path, qint64 maxBytes);

private:
    QMutex m_mutex;
    QFile m_file;
    LogLevel m_minimumLevel = LogLevel::Info;
};

void logInfo(const QString& module, const QString& message);
void logWarn(const QString& module, const QString& message);
void logError(const QString& module, const QString& message);

} // namespace korvel
