#include "ClientPage.h"

#include "Logger.h"
#include "ShellBridge.h"

#include <QWebEngineRegisterProtocolHandlerRequest>

namespace korvel {

namespace {
const QString kModule = QStringLiteral("window");
}

ClientPage::ClientPage(QWebEngineProfile* profile, QUrl clientOrigin, QObject* parent)
    : QWebEnginePage(profile, parent), m_clientOrigin(std::move(clientOrigin)) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &ClientPage::denyFeature);
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

bool ClientPage::isOnClientOrigin(const QUrl& url) const {
    return url.scheme() == m_clientOrigin.scheme() && url.host() == m_clientOrigin.host() &&
           url.port() == m_clientOrigin.port();
}

bool ClientPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (!isMainFrame || isOnClientOrigin(url)) {
        return true;
    }
    // Leaving the client in the main window would hand the bridge to another site.
    if (ShellBridge::openExternally(url.toString())) {
        logWarn(kModule, QStringLiteral("navigation to %1 refused").arg(url.toDisplayString()));
    } else {
        logInfo(kModule, QStringLiteral("%1 opened externally").arg(url.toDisplayString()));
    }
    return false;
}

QWebEnginePage* ClientPage::createWindow(WebWindowType) {
    logWarn(kModule, QStringLiteral("a new window was requested and denied"));
    return nullptr;
}

void ClientPage::denyFeature(const QUrl& origin, Feature feature) {
    logWarn(kModule, QStringLiteral("permission %1 for %2 denied")
                         .arg(int(feature))
                         .arg(origin.toDisplayString()));
    setFeaturePermission(origin, feature, PermissionDeniedByUser);
}

} // namespace korvel
