#include "PathRules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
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
    if (hasTraversal(path)) {
        return refused(QStringLiteral("Path traversal is not allowed."));
    }
    if (!isAbsolute(path)) {
        return refused(QStringLiteral("Path must be absolute."));
    }
    return QDir::cleanPath(path);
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

bool PathRules::isAbsolute(const QString& path) {
    return QDir::isAbsolutePath(QDir::fromNativeSeparators(path));
}

} // namespace korvel
