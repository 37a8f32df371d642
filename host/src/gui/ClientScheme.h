#pragma once

#include <QUrl>

namespace korvel {

/// Registers the scheme of the client's origin as a secure, CORS-enabled scheme with a
/// host part. Must run before the application object is created.
void registerClientScheme(const QUrl& origin);

} // namespace korvel
