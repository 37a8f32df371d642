#pragma once

#include "HostConfig.h"
#include "StartPlaceholder.h"

#include <QPointer>
#include <QWidget>

class QWebEnginePage;
class QWebEngineView;

namespace korvel {

/// The window labelled `main`. It goes on screen before the web engine has started, with a
/// placeholder in the client's colours that gives way once the client's page has loaded.
/// Closing it only hides it, so the page, its session and its timers live on; F12 opens the
/// developer tools.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(const WindowConfig& config);

    const QString& label() const { return m_label; }
    /// Shows the window and gives it the keyboard focus.
    void showAndFocus();
    /// Opens `url` in `page` in the window, behind the placeholder until it has loaded.
    void showPage(QWebEnginePage* page, const QUrl& url);
    /// The placeholder, while it is shown.
    StartPlaceholder* placeholder() const { return m_placeholder; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openDevTools();

    QString m_label;
    QWebEngineView* m_view = nullptr;
    QPointer<StartPlaceholder> m_placeholder;
    QPointer<QWebEngineView> m_devTools;
};

} // namespace korvel
