#include "DownloadNames.h"

#include "PathRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvel {

namespace {

// The rule the service and the client clean names by too; all three are tested against
// test-cases/file-names.json. 160 bytes is long enough for any name the client gives, short
// enough that "name (n).ext" in a deep downloads folder stays within the path limits of older
// Windows programs, and within the 255 bytes of Linux file systems.
constexpr qsizetype kMaxNameBytes = 160;
constexpr qsizetype kMaxExtensionBytes = 16;
constexpr int kMaxAttempts = 1000;

bool isForbidden(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\<>:\"|?*").contains(c);
}

bool isDotOrBlank(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char(' ');
}

QString withoutEndingDotsAndBlanks(QString name) {
    while (!name.isEmpty() && isDotOrBlank(name.back())) {
        name.chop(1);
    }
    return name;
}

qsizetype utf8Length(const QString& text) {
    return text.toUtf8().size();
}

// At most `budget` bytes of UTF-8 of `text`, ending at a whole character.
QString cutToBytes(const QString& text, qsizetype budget) {
    QString cut;
    qsizetype used = 0;
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        used += utf8Length(character);
        if (used > budget) {
            break;
        }
        cut += character;
    }
    return cut;
}

} // namespace

QString DownloadNames::clean(const QString& suggested) {
    QString name;
    name.reserve(suggested.size());
    for (const QChar c : suggested) {
        name += isForbidden(c) ? QLatin1Char('_') : c;
    }
    name = withoutEndingDotsAndBlanks(name);
    qsizetype begin = 0;
    while (begin < name.size() && isDotOrBlank(name[begin])) {
        ++begin;
    }
    name = name.mid(begin);
    if (PathRules::isDeviceName(name)) {
        name.prepend(QLatin1Char('_'));
    }
    if (utf8Length(name) > kMaxNameBytes) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const bool keepsExtension = dot > 0 && utf8Length(name.mid(dot + 1)) <= kMaxExtensionBytes;
        const QString extension = keepsExtension ? name.mid(dot) : QString();
        name = withoutEndingDotsAndBlanks(cutToBytes(keepsExtension ? name.left(dot) : name,
                                                     kMaxNameBytes - utf8Length(extension)) +
                                          extension);
    }
    return name.isEmpty() ? QStringLiteral("download") : name;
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
