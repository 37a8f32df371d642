#pragma once

#include "HostError.h"

#include <QString>

namespace korvel {

/// The names files the page downloads are saved under in the user's downloads folder.
class DownloadNames {
public:
    /// The name the page suggested, usable as one file name on every platform by the rule of
    /// test-cases/file-names.json: separators, control characters and characters Windows
    /// forbids become "_", leading and trailing dots and blanks go, a device name gets a "_" in
    /// front, and over 160 bytes it is cut, keeping its extension; "download" when nothing is left.
    static QString clean(const QString& suggested);
    /// Creates an empty file under the first free name in `folder` ("name.ext", then
    /// "name (1).ext", "name (2).ext"...) and answers its path. Holding the name at once keeps
    /// two downloads finishing together from choosing the same one.
    static Expected<QString> reserve(const QString& folder, const QString& cleanName);
};

} // namespace korvel
