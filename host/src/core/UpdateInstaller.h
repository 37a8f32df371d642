#pragma once

#include "HostError.h"

#include <QIODevice>

#include <optional>

namespace korvel {

/// The platform's step that puts a verified update package in place; each platform's own is in
/// `src/platform/`.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;

    /// The key of this platform's package in latest.json, e.g. "linux-x86_64".
    virtual QString platformKey() const = 0;
    /// Installs exactly what `package` holds from its current position; the caller verified it.
    virtual std::optional<HostError> install(QIODevice& package, const QString& version) = 0;

protected:
    /// Copies the rest of `from` into `to` in pieces; false when either side fails.
    static bool copy(QIODevice& from, QIODevice& to);
};

} // namespace korvel
