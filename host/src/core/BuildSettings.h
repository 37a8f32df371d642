#pragma once

#include <QString>

namespace korvel {

/// The settings of the build that an executable is compiled with (config/<profile>.json).
struct BuildSettings {
    QString profile;
    QString desktopOrigin;
    QString manifestUrl;
    QString publicKeyBase64;
    /// Origin of the user pool's hosted sign-in pages.
    QString signInOrigin;
    /// Origin of the service API, which hands out the addresses of export files.
    QString serviceOrigin;
    /// Further origins the service's export-file addresses may point to, blank-separated.
    QString fileOrigins;
    /// The application's version (client/package.json).
    QString version;
};

/// Defined by a source file generated for each executable.
BuildSettings compiledSettings();

} // namespace korvel
