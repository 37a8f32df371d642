#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>

namespace korvel {

/// The notification-area icon `main-tray`: a left click or "Show Window" brings the main
/// window back, "Quit" ends the host.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(const QString& tooltip, std::function<void()> showWindow, std::function<void()> quit,
             QObject* parent = nullptr);

    QString id() const { return QStringLiteral("main-tray"); }
    const QMenu& menu() const { return m_menu; }
    /// A short balloon from the icon; nothing where the system has no notification area.
    void showMessage(const QString& title, const QString& text);

private:
    void onMenuItem(const QString& id);

    QMenu m_menu;
    QSystemTrayIcon m_icon;
    std::function<void()> m_showWindow;
    std::function<void()> m_quit;
};

} // namespace korvel
