#include "ClientScheme.h"

#include <QWebEngineUrlScheme>

namespace korvel {

void registerClientScheme(const QUrl& origin) {
    QWebEngineUrlScheme scheme(origin.scheme().toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    // Secure: the client needs a secure context (crypto.subtle, storage that persists).
    // Cors: its module scripts are fetched in CORS mode.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace korvel
