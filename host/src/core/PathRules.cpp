#include "PathRules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

namespace korvel {

namespace {

// A scheme of two or more letters; a single letter followed by ':' is a Windows drive.
const QRegularExpression kAddress(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));

bool hasTraversal(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators).contains(QStringLiteral(".."));
}

HostError refused(const QString& why) {
    return {HostError::Kind::Refused, why};
}

const QStringList kWritableExtensions{QStringLiteral("xml"), QStringLiteral("pdf"),
                                      QStringLiteral("zip")};

// \\.\ and \\?\ (either separator) reach devices and bypass the checks of Windows' path parser.
bool isDeviceNamespace(const QString& path) {
    static const QRegularExpression prefix(QStringLiteral(R"(^[/\\]{2}[.?][/\\])"));
    return prefix.match(path).hasMatch();
}

// \\server\share or //server/share: on Windows, opening it sends the user's credentials to
// that server, so no path the page hands over may lead there unless the machine allows it.
bool isNetworkPath(const QString& path) {
    static const QRegularExpression prefix(QStringLiteral(R"(^[/\\]{2})"));
    return prefix.match(path).hasMatch();
}

// A setting of the machine's system scope (HKLM on Windows, /etc/xdg on Linux), which only its
// administrators can write; a page or a tenant's configuration cannot turn it on. Read at each
// call: path operations are rare and a changed setting holds without a restart.
bool networkFoldersAllowed() {
    const QSettings machine(QSettings::NativeFormat, QSettings::SystemScope,
                            QStringLiteral("Korvel"), QStringLiteral("Korvel"));
    return machine.value(QStringLiteral("allowNetworkFolders"), false).toBool();
}

// A trailing dot or blank is dropped by Windows and a colon names a stream: either would make
// the file that is written differ from the name that was checked.
bool hasAmbiguousPiece(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList pieces = path.split(separators, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        const bool drive = i == 0 && piece.size() == 2 && piece[1] == QLatin1Char(':');
        if (PathRules::isDeviceName(piece) || piece.endsWith(QLatin1Char('.')) ||
            piece.endsWith(QLatin1Char(' ')) || (!drive && piece.contains(QLatin1Char(':')))) {
            return true;
        }
    }
    return false;
}

} // namespace

Expected<QString> PathRules::localPath(const QString& pathOrFileUrl) {
    QString path = pathOrFileUrl;
    if (kAddress.match(pathOrFileUrl).hasMatch()) {
        const QUrl url(pathOrFileUrl, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile()) {
            return refused(QStringLiteral("Must be a file URL."));
        }
        if (hasTraversal(url.path())) {
            return refused(QStringLiteral("Path traversal is not allowed."));
        }
        path = url.toLocalFile();
    }
    if (path.isEmpty() || path.contains(QChar(0))) {
        return HostError{HostError::Kind::InvalidArgument, QStringLiteral("Path is empty.")};
    }
    if (isDeviceNamespace(path)) {
        return refused(QStringLiteral("Device paths are not allowed."));
    }
    if (isNetworkPath(path) && !networkFoldersAllowed()) {
        return refused(QStringLiteral("Network folders are not allowed."));
    }
    if (hasTraversal(path)) {
        return refused(QStringLiteral("Path traversal is not allowed."));
    }
    if (!isAbsolute(path)) {
        return refused(QStringLiteral("Path must be absolute."));
    }
    return QDir::cleanPath(path);
}

Expected<QString> PathRules::newFilePath(const QString& pathOrFileUrl) {
    const auto path = localPath(pathOrFileUrl);
    if (!path.ok()) {
        return path;
    }
    if (isDeviceNamespace(path.value()) || hasAmbiguousPiece(path.value())) {
        return refused(QStringLiteral("Device paths are not allowed."));
    }
    if (!kWritableExtensions.contains(QFileInfo(path.value()).suffix().toLower())) {
        return refused(QStringLiteral("Only %1 files can be written.")
                           .arg(kWritableExtensions.join(QStringLiteral(", "))));
    }
    return path;
}

QString PathRules::join(const QStringList& pieces) {
    QString joined;
    for (const QString& piece : pieces) {
        if (piece.isEmpty()) {
            continue;
        }
        joined =
            (joined.isEmpty() || isAbsolute(piece)) ? piece : joined + QLatin1Char('/') + piece;
    }
    return normalize(joined);
}

QString PathRules::normalize(const QString& path) {
    return path.isEmpty() ? QStringLiteral(".") : QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString PathRules::dirname(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(QDir::cleanPath(path)).path());
}

QString PathRules::basename(const QString& path) {
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

QString PathRules::extname(const QString& path) {
    return QFileInfo(path).suffix();
}

bool PathRules::isDeviceName(const QString& fileName) {
    static const QRegularExpression reserved(
        QStringLiteral(R"(^(CON|PRN|AUX|NUL|CONIN\$|CONOUT\$|COM[0-9¹²³]|LPT[0-9¹²³]) *(\..*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(fileName.trimmed()).hasMatch();
}

bool PathRules::isAbsolute(const QString& path) {
    return QDir::isAbsolutePath(QDir::fromNativeSeparators(path));
}

} // namespace korvel
