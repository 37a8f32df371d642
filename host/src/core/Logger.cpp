/*
 * Writes the host's log lines under one mutex: each line is formatted with a UTC stamp, printed to
 * standard output, and also appended to the file once open has succeeded. Lines below the minimum
 * level set by open are dropped before anything is written. The logInfo, logWarn and logError
 * helpers all go through the single instance.
 */
#include "Logger.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstdio>

namespace korvel {

namespace {

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Trace:
        return "TRACE";
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Error:
        return "ERROR";
    }
    return "INFO";
}

} // namespace

// A function-local static is built on first use, and C++11 makes that construction thread-safe.
Logger& Logger::instance() {
    static Logger logger;
    return logger;
}

void Logger::dropIfLarger(const QString& path, qint64 maxBytes) {
    if (QFileInfo(path).size() > maxBytes) {
        QFile::remove(path);
    }
}

bool Logger::open(const QString& path, qint64 maxBytes, LogLevel minimumLevel) {
    QMutexLocker lock(&m_mutex);
    // Closing first lets open be called again to switch to another path, limit or level.
    m_file.close();
    dropIfLarger(path, maxBytes);
    m_file.setFileName(path);
    m_minimumLevel = minimumLevel;
    // Append keeps earlier lines when the file stayed under its limit. Text turns each newline
    // into the platform's line ending. A false answer leaves logging to standard output only.
    return m_file.open(QIODevice::Append | QIODevice::Text);
}

void Logger::close() {
    QMutexLocker lock(&m_mutex);
    m_file.close();
}

QString Logger::formatLine(const QDateTime& when, LogLevel level, const QString& module,
                           const QString& message) {
    const QDateTime utc = when.toUTC();
    return QStringLiteral("[%1][%2][%3][%4] %5")
        .arg(utc.toString(QStringLiteral("yyyy-MM-dd")), utc.toString(QStringLiteral("HH:mm:ss")),
             module, QLatin1String(levelName(level)), message);
}

void Logger::write(LogLevel level, const QString& module, const QString& message) {
    QMutexLocker lock(&m_mutex);
    // Compares by enum order: with Info as the minimum, Trace and Debug are dropped and Info, Warn
    // and Error are kept.
    if (level < m_minimumLevel) {
        return;
    }
    const QByteArray line =
        formatLine(QDateTime::currentDateTimeUtc(), level, module, message).toUtf8() + '\n';
    // Flushing after every line keeps lines from being lost in a buffer if the process ends
    // abruptly.
    std::fwrite(line.constData(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (!m_file.isOpen()) {
        return;
    }
    // The file gets the same bytes as standard output and is flushed per line for the same reason.
    m_file.write(line);
    m_file.flush();
}

void logInfo(const QString& module, const QString& message) {
    Logger::instance().write(LogLevel::Info, module, message);
}

void logWarn(const QString& module, const QString& message) {
    Logger::instance().write(LogLevel::Warn, module, message);
}

void logError(const QString& module, const QString& message) {
    Logger::instance().write(LogLevel::Error, module, message);
}

} // namespace korvel
