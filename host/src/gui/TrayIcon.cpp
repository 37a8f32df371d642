/*
 * Puts the host's icon in the notification area with a two-item menu. The menu items and a plain
 * click on the icon go to the showWindow and quit callbacks given at construction. showMessage
 * shows a balloon only where a system tray exists.
 */
#include "TrayIcon.h"

namespace korvel {

TrayIcon::TrayIcon(const QString& tooltip, std::function<void()> showWindow,
                   std::function<void()> quit, QObject* parent)
    : QObject(parent), m_icon(QIcon(QStringLiteral(":/korvel/korvel.svg"))),
      m_showWindow(std::move(showWindow)), m_quit(std::move(quit)) {
    // Each action's object name holds its id, so onMenuItem chooses by id rather than by the text
    // shown in the menu.
    for (const auto& [id, text] : {std::pair{"show", "Show Window"}, std::pair{"quit", "Quit"}}) {
        QAction* action = m_menu.addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(id));
        connect(action, &QAction::triggered, this,
                [this, action] { onMenuItem(action->objectName()); });
    }
    m_icon.setToolTip(tooltip);
    m_icon.setContextMenu(&m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Only Trigger, a plain click, shows the window. Other activation reasons are
                // ignored here, and the context menu is handled by Qt itself.
                if (why == QSystemTrayIcon::Trigger) {
                    m_showWindow();
                }
            });
    m_icon.show();
}

void TrayIcon::showMessage(const QString& title, const QString& text) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // 5000 is how long the balloon stays, in milliseconds.
        m_icon.showMessage(title, text, QSystemTrayIcon::Information, 5000);
    }
}

void TrayIcon::onMenuItem(const QString& id) {
    if (id == QLatin1String("show")) {
        m_showWindow();
    } else if (id == QLatin1String("quit")) {
        m_quit();
    }
}

} // namespace korvel
