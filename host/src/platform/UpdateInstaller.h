#pragma once

#include "HostError.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace korvel {

/// The platform's step that puts a verified update package in place.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;

    /// The key of this platform's package in latest.json, e.g. "linux-x86_64".
    virtual QString platformKey() const = 0;
    /// Installs exactly `package`, which the caller has verified.
    virtual std::optional<HostError> install(const QByteArray& package, const QString& version) = 0;
};

/// The installer of the platform the host was built for; `executablePath` is the running host.
std::unique_ptr<UpdateInstaller> createPlatformInstaller(const QString& executablePath);

} // namespace korvel
