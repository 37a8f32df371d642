#include "FilesBridge.h"

#include "PathRules.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace korvel {

namespace {

// Registers a path operation that maps the `path` argument to a string or boolean answer.
template <class Fn> BridgeFeature::Handler onPath(Fn fn) {
    return [fn](const BridgeCall& call) {
        if (const auto path = call.text(QStringLiteral("path"))) {
            call.resolve(fn(*path));
        }
    };
}

// The `path` argument as a checked local path; the call is rejected when there is none.
std::optional<QString> localPathOf(const BridgeCall& call) {
    const auto address = call.text(QStringLiteral("path"));
    if (!address) {
        return std::nullopt;
    }
    const auto path = PathRules::localPath(*address);
    if (!path.ok()) {
        call.reject(path.error());
        return std::nullopt;
    }
    return path.value();
}

} // namespace

FilesBridge::FilesBridge(QObject* parent) : BridgeFeature(parent) {
    handle(QStringLiteral("joinPath"), [](const BridgeCall& call) {
        const QJsonValue paths = call.args().value(QLatin1String("paths"));
        QStringList pieces;
        for (const QJsonValue& piece : paths.toArray()) {
            if (!piece.isString()) {
                call.reject(QStringLiteral("argument 'paths' must be a list of strings"));
                return;
            }
            pieces << piece.toString();
        }
        call.resolve(PathRules::join(pieces));
    });
    handle(QStringLiteral("normalizePath"), onPath(&PathRules::normalize));
    handle(QStringLiteral("dirname"), onPath(&PathRules::dirname));
    handle(QStringLiteral("basename"), onPath(&PathRules::basename));
    handle(QStringLiteral("extname"), onPath(&PathRules::extname));
    handle(QStringLiteral("isAbsolute"), onPath(&PathRules::isAbsolute));
    handle(QStringLiteral("pathExists"), &FilesBridge::pathExists);
    handle(QStringLiteral("readDirectory"), &FilesBridge::readDirectory);
}

void FilesBridge::pathExists(const BridgeCall& call) {
    if (const auto path = localPathOf(call)) {
        call.resolve(QFileInfo::exists(*path));
    }
}

void FilesBridge::readDirectory(const BridgeCall& call) {
    const auto path = localPathOf(call);
    if (!path) {
        return;
    }
    const QDir dir(*path);
    if (!dir.exists()) {
        call.reject(QStringLiteral("No such folder: %1").arg(*path));
        return;
    }
    // Names are all an export needs to choose a free one; sizes, kinds and link targets would
    // only help a page survey the disk.
    QJsonArray entries;
    const QStringList names = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        entries.append(QJsonObject{{QStringLiteral("name"), name}});
    }
    call.resolve(entries);
}

} // namespace korvel
