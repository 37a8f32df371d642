#include "MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include <cstdio>

namespace korvel {

MainWindow::MainWindow(const WindowConfig& config, QWebEnginePage* page) : m_label(config.label) {
    setPage(page);
    setWindowTitle(config.title);
    // On a screen smaller than the configured size the window would reach past its edges,
    // hiding the top bar's right-hand buttons.
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(screen ? config.innerSize.boundedTo(screen->availableGeometry().size())
                  : config.innerSize);
    setWindowIcon(QIcon(QStringLiteral(":/korvel/korvel.svg")));
    if (config.devToolsEnabled) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F12), this);
        connect(shortcut, &QShortcut::activated, this, &MainWindow::openDevTools);
    }
}

void MainWindow::showAndFocus() {
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
    setFocus();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
    if (isVisible()) {
        std::fprintf(stderr, "Failed to hide window: %s\n", "the window is still visible");
    }
}

void MainWindow::openDevTools() {
    if (!m_devTools) {
        m_devTools = new QWebEngineView();
        m_devTools->setAttribute(Qt::WA_DeleteOnClose);
        m_devTools->setWindowTitle(windowTitle() + QStringLiteral(" - Developer Tools"));
        m_devTools->resize(1000, 700);
        page()->setDevToolsPage(m_devTools->page());
    }
    m_devTools->show();
    m_devTools->raise();
}

} // namespace korvel
