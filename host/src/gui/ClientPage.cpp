#include "ClientPage.h"

#include "Logger.h"

#include <QWebEngineRegisterProtocolHandlerRequest>

namespace korvel {

namespace {
const QString kModule = QStringLiteral("window");
}

ClientPage::ClientPage(QWebEngineProfile* profile, QUrl clientOrigin, QUrl signInOrigin,
                       QObject* parent)
    : QWebEnginePage(profile, parent), m_clientOrigin(std::move(clientOrigin)),
      m_signInOrigin(std::move(signInOrigin)) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &ClientPage::denyFeature);
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

bool ClientPage::isOnClientOrigin(const QUrl& url) const {
    return url.scheme() == m_clientOrigin.scheme() && url.host() == m_clientOrigin.host() &&
           url.port() == m_clientOrigin.port();
}

bool ClientPage::isOnSignInOrigin(const QUrl& url) const {
    return url.scheme() == m_signInOrigin.scheme() && url.host() == m_signInOrigin.host() &&
           url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
               m_signInOrigin.port(m_signInOrigin.scheme() == QLatin1String("https") ? 443 : 80);
}

bool ClientPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // The hosted sign-in pages redirect back to the client, so they run in the window too; the
    // bridge answers only the client origin, so they reach no host operation.
    if (!isMainFrame || isOnClientOrigin(url) || isOnSignInOrigin(url)) {
        return true;
    }
    // Leaving the client in the main window would hand the bridge to another site. Nor is the
    // address opened outside: a script could do that without the user ever clicking. Links the
    // user clicks reach the system's handler through the page script (openExternal).
    logWarn(kModule,
            QStringLiteral("navigation to %1 refused").arg(url.toDisplayString().left(200)));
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
