#pragma once

#include <QUrl>
#include <QWebEngineScript>

namespace korvel {

/// The script that gives the client page its bridge before the page's own scripts run.
class PageScripts {
public:
    static QWebEngineScript bridge(const QUrl& clientOrigin);
};

} // namespace korvel
