#pragma once

#include "UpdateInstaller.h"

#include <memory>

namespace korvel {

/// The installer of the platform the host was built for; `executablePath` is the running host.
std::unique_ptr<UpdateInstaller> createPlatformInstaller(const QString& executablePath);

} // namespace korvel
