#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace korvel {

/// The web page of the main window. Only the client's origin, and the user pool's hosted
/// sign-in pages on their way back to it, are loaded in its main frame; it opens no windows
/// and grants no device or notification permissions.
class ClientPage : public QWebEnginePage {
    Q_OBJECT
public:
    ClientPage(QWebEngineProfile* profile, QUrl clientOrigin, QUrl signInOrigin,
               QObject* parent = nullptr);

    bool isOnClientOrigin(const QUrl& url) const;
    bool isOnSignInOrigin(const QUrl& url) const;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void denyFeature(const QUrl& origin, Feature feature);

    QUrl m_clientOrigin;
    QUrl m_signInOrigin;
};

} // namespace korvel
