#pragma once

#include "HostConfig.h"

#include <QPointer>
#include <QWebEngineView>

namespace korvel {

/// The window labelled `main`. Closing it only hides it, so the page, its session and its
/// timers live on; F12 opens the developer tools.
class MainWindow : public QWebEngineView {
    Q_OBJECT
public:
    MainWindow(const WindowConfig& config, QWebEnginePage* page);

    const QString& label() const { return m_label; }
    /// Shows the window and gives it the keyboard focus.
    void showAndFocus();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void openDevTools();

    QString m_label;
    QPointer<QWebEngineView> m_devTools;
};

} // namespace korvel
