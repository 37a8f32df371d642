#pragma once

#include "HostError.h"

#include <QStringList>

namespace korvel {

/// How the page's path arguments are read: only absolute local paths (or file addresses)
/// without ".." segments reach the file system.
class PathRules {
public:
    /// A local path from a path string or a file address; "Must be a file URL." for any
    /// other address, refused for relative paths, traversal, devices (\\.\, \\?\) and
    /// network shares (\\server\share) unless the machine's administrators allow them
    /// (`allowNetworkFolders` in the system-scope settings of Korvel/Korvel).
    static Expected<QString> localPath(const QString& pathOrFileUrl);
    /// A local path the page may create a file at: one of the extensions the product writes
    /// (xml, pdf, zip), no device (\\.\, \\?\, NUL, CON, COM1...) and no name Windows would
    /// silently change (a trailing dot or blank, a stream after a colon).
    static Expected<QString> newFilePath(const QString& pathOrFileUrl);

    static QString join(const QStringList& pieces);
    static QString normalize(const QString& path);
    static QString dirname(const QString& path);
    static QString basename(const QString& path);
    static QString extname(const QString& path);
    static bool isAbsolute(const QString& path);
    /// A name for which Windows opens a device in every folder, whatever its extension.
    static bool isDeviceName(const QString& fileName);
};

} // namespace korvel
