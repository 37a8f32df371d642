#pragma once

#include <QUrl>
#include <QWebEngineScript>

namespace korvel {

/// The script that gives the client page its bridge before the page's own scripts run.
class PageScripts {
public:
    /// Links to `signInOrigin` stay in the window; other links off the client go outside.
    static QWebEngineScript bridge(const QUrl& clientOrigin, const QUrl& signInOrigin);
};

} // namespace korvel
