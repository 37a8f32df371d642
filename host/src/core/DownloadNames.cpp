#include "DownloadNames.h"

#include "PathRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvel {

namespace {

// Long enough for any name the client gives, short enough that "name (n).ext" in a deep
// downloads folder stays within the path limits of older Windows programs.
constexpr qsizetype kMaxNameLength = 160;
constexpr int kMaxAttempts = 1000;

bool isForbidden(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\<>:\"|?*").contains(c);
}

QString trimmed(QString name) {
    const auto strip = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && strip(name[begin])) {
        ++begin;
    }
    while (end > begin && strip(name[end - 1])) {
        --end;
    }
    return name.mid(begin, end - begin);
}

} // namespace

QString DownloadNames::clean(const QString& suggested) {
    QString name;
    name.reserve(suggested.size());
    for (const QChar c : suggested) {
        name += isForbidden(c) ? QLatin1Char('_') : c;
    }
    name = trimmed(name);
    if (name.size() > kMaxNameLength) {
        const QString suffix = QFileInfo(name).suffix().left(16);
        const QString base = name.left(kMaxNameLength - suffix.size() - 1);
        name = trimmed(suffix.isEmpty() ? base : base + QLatin1Char('.') + suffix);
    }
    if (name.isEmpty()) {
        return QStringLiteral("download");
    }
    return PathRules::isDeviceName(name) ? QLatin1Char('_') + name : name;
}

Expected<QString> DownloadNames::reserve(const QString& folder, const QString& cleanName) {
    const QFileInfo info(cleanName);
    const QString suffix = info.suffix();
    const QString base =
        suffix.isEmpty() ? cleanName : cleanName.left(cleanName.size() - suffix.size() - 1);
    QString reason;
    for (int n = 0; n < kMaxAttempts; ++n) {
        const QString name = n == 0 ? cleanName
                             : suffix.isEmpty()
                                 ? QStringLiteral("%1 (%2)").arg(base).arg(n)
                                 : QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix);
        QFile file(QDir(folder).filePath(name));
        // NewOnly creates the file or fails, so a name is never taken from another file.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return file.fileName();
        }
        if (!file.exists() && !QFileInfo(file.fileName()).isSymLink()) {
            reason = file.errorString();
            break;
        }
    }
    return HostError{
        HostError::Kind::Io,
        QStringLiteral("Cannot save %1 in %2: %3")
            .arg(cleanName, folder, reason.isEmpty() ? QStringLiteral("no free name") : reason)};
}

} // namespace korvel
