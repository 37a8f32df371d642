#include "MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QQuickWidget>
#include <QScreen>
#include <QShortcut>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>

namespace korvel {

MainWindow::MainWindow(const WindowConfig& config)
    : m_label(config.label), m_placeholder(new StartPlaceholder(this)) {
    // The web view draws through the graphics stack; a window created without knowing so
    // would be destroyed and created anew when the view arrives, vanishing for a moment. An
    // idle widget of the same kind tells the window from the start.
    (new QQuickWidget(this))->hide();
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

void MainWindow::showPage(QWebEnginePage* page, const QUrl& url) {
    // A view made before this point would have started the web engine with the window.
    m_view = new QWebEngineView(this);
    m_view->setGeometry(rect());
    m_view->setPage(page);
    page->setBackgroundColor(StartPlaceholder::background());
    setFocusProxy(m_view);
    m_view->show();
    m_placeholder->raise();
    connect(page, &QWebEnginePage::loadFinished, m_placeholder, &QObject::deleteLater);
    m_view->setUrl(url);
    if (isActiveWindow()) {
        m_view->setFocus();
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

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_view) {
        m_view->setGeometry(rect());
    }
    if (m_placeholder) {
        m_placeholder->setGeometry(rect());
    }
}

void MainWindow::openDevTools() {
    if (!m_view) {
        return;
    }
    if (!m_devTools) {
        m_devTools = new QWebEngineView();
        m_devTools->setAttribute(Qt::WA_DeleteOnClose);
        m_devTools->setWindowTitle(windowTitle() + QStringLiteral(" - Developer Tools"));
        m_devTools->resize(1000, 700);
        m_view->page()->setDevToolsPage(m_devTools->page());
    }
    m_devTools->show();
    m_devTools->raise();
}

} // namespace korvel
