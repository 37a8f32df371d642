#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace korvel {

/// The web page of the main window. Only the client's origin is ever loaded in its main
/// frame; it opens no windows and grants no device or notification permissions.
class ClientPage : public QWebEnginePage {
    Q_OBJECT
public:
    ClientPage(QWebEngineProfile* profile, QUrl clientOrigin, QObject* parent = nullptr);

    bool isOnClientOrigin(const QUrl& url) const;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void denyFeature(const QUrl& origin, Feature feature);

    QUrl m_clientOrigin;
};

} // namespace korvel
