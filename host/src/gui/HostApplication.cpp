/*
 * Runs the host from start to quit. start takes the single-instance lock, or hands this launch
 * over to the host that holds it. It then calls registerServices for the network access, updater
 * and bridge gateway with its features, setUp for the log and the tray, and createMainWindow to
 * put the window on screen. The web profile, scheme handler, page, web channel and download
 * handling come later in loadClient, after the placeholder's first paint or a short timer,
 * whichever comes first. The gateway only counts calls as on the client's origin while the page
 * shows that origin.
 */
#include "HostApplication.h"

#include "AppInfoBridge.h"
#include "BridgeGateway.h"
#include "ClientPage.h"
#include "DialogsBridge.h"
#include "FilesBridge.h"
#include "Logger.h"
#include "MachineBridge.h"
#include "MainWindow.h"
#include "PageDownloads.h"
#include "PageScripts.h"
#include "PlatformInstaller.h"
#include "ProcessBridge.h"
#include "SchemeHandler.h"
#include "ShellBridge.h"
#include "SingleInstanceGuard.h"
#include "StartPlaceholder.h"
#include "TransfersBridge.h"
#include "TrayIcon.h"
#include "Updater.h"
#include "UpdaterBridge.h"

#include <QApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <cstdio>

namespace korvel {

namespace {
const QString kModule = QStringLiteral("korvel");
// Longest wait for the placeholder's first paint before loadClient runs anyway.
constexpr int kLongestWaitForPlaceholderMs = 250;
} // namespace

HostApplication::HostApplication(HostConfig config, AssetTable assets)
    : m_config(std::move(config)), m_assets(assets) {}

HostApplication::~HostApplication() {
    // The page must go before the profile it belongs to.
    m_window.reset();
    m_page.reset();
}

bool HostApplication::start() {
    m_guard = std::make_unique<SingleInstanceGuard>(m_config.identifier);
    // Another host holds the lock: this launch's arguments and working directory are sent to it,
    // and start answers false whether or not it replied.
    if (!m_guard->acquire()) {
        if (!m_guard->notifyRunning(QCoreApplication::arguments(), QDir::currentPath())) {
            std::fprintf(stderr, "Korvel is already running but did not answer\n");
        }
        return false;
    }
    // Each later launch only brings this window forward.
    connect(m_guard.get(), &SingleInstanceGuard::secondLaunch, this,
            &HostApplication::showMainWindow);
    // This order is needed: createMainWindow uses m_dialogs from registerServices, and
    // loadClient's download callback uses the tray that setUp makes.
    registerServices();
    setUp();
    createMainWindow();
    return true;
}

void HostApplication::registerServices() {
    m_network = std::make_unique<QNetworkAccessManager>();
    m_installer = createPlatformInstaller(QCoreApplication::applicationFilePath());
    m_updater = std::make_unique<Updater>(m_config.updater, m_config.version, *m_installer,
                                          m_network.get());

    m_gateway =
        std::make_unique<BridgeGateway>(m_config.window.label, PermissionSet::mainWindow(), [this] {
            // Before loadClient has run, m_page is null, so no call counts as coming from the
            // client's origin.
            return m_page && m_page->isOnClientOrigin(m_page->url());
        });
    BridgeGateway* gateway = m_gateway.get();
    gateway->addFeature(new AppInfoBridge(m_config, gateway));
    gateway->addFeature(new FilesBridge(gateway));
    gateway->addFeature(new TransfersBridge(m_network.get(), downloadPolicy(), gateway));
    gateway->addFeature(new ShellBridge(gateway));
    // Kept apart from the gateway, its parent, so the window can be handed to it once it exists.
    m_dialogs = new DialogsBridge(gateway);
    gateway->addFeature(m_dialogs);
    gateway->addFeature(new ProcessBridge([this] { relaunch(); }, gateway));
    gateway->addFeature(new MachineBridge(m_config.identifier, gateway));
    gateway->addFeature(new UpdaterBridge(m_updater.get(), m_config.version, gateway));
}

AddressPolicy HostApplication::downloadPolicy() const {
    // Built anew for each caller, so TransfersBridge and PageDownloads each hold their own
    // AddressPolicy made from the same settings.
    return AddressPolicy(m_config.updater.loopbackHttpAllowed, m_config.downloadOrigins);
}

void HostApplication::setUp() {
    const QString logDir =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
            .filePath(QStringLiteral("logs"));
    QDir().mkpath(logDir);
    // A log that cannot be opened is only reported on stderr; the host still starts.
    if (!Logger::instance().open(QDir(logDir).filePath(m_config.log.fileName),
                                 m_config.log.maxFileBytes, m_config.log.minimumLevel)) {
        std::fprintf(stderr, "cannot open the log file in %s\n", qPrintable(logDir));
    }
    logInfo(kModule, QStringLiteral("%1 %2 starting").arg(m_config.productName, m_config.version));

    // Without a notification area the host still starts; a second launch is then the way to show
    // the window again.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logWarn(kModule, QStringLiteral("no notification area; a second launch shows the window"));
    }
    m_tray = std::make_unique<TrayIcon>(
        m_config.productName, [this] { showMainWindow(); }, [this] { quit(); });
}

void HostApplication::createMainWindow() {
    m_window = std::make_unique<MainWindow>(m_config.window);
    // The dialogs need the window before any page can ask for one.
    m_dialogs->setWindow(m_window.get());
    // Starting the web engine holds the event loop for a good while: the window goes on
    // screen first, and the engine starts once its placeholder has been drawn.
    connect(m_window->placeholder(), &StartPlaceholder::firstPainted, this,
            &HostApplication::loadClient);
    m_window->showAndFocus();
    // A window that is never drawn (no screen to draw on) must still get its page.
    QTimer::singleShot(kLongestWaitForPlaceholderMs, this, &HostApplication::loadClient);
}

void HostApplication::loadClient() {
    if (m_page) {
        return;
    }
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // A named profile keeps its storage on disk, under the two paths set below.
    m_profile = std::make_unique<QWebEngineProfile>(QStringLiteral("client"));
    m_profile->setPersistentStoragePath(QDir(dataDir).filePath(QStringLiteral("webview")));
    m_profile->setCachePath(QDir(dataDir).filePath(QStringLiteral("webview-cache")));
    // Session cookies are written to disk as well, and last across restarts.
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    m_scheme = std::make_unique<SchemeHandler>(m_assets, m_config.clientOrigin, m_config.entryPage);
    // The handler serves the client's scheme; the scheme itself must already be registered, which
    // runHost does before the application exists.
    m_profile->installUrlSchemeHandler(m_config.clientOrigin.scheme().toLatin1(), m_scheme.get());

    QWebEngineSettings* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    // Files dragged from the desktop reach the page's drop zones; dropped anywhere else, the
    // engine would open the file in place of the client.
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);

    m_page =
        std::make_unique<ClientPage>(m_profile.get(), m_config.clientOrigin, m_config.signInOrigin);
    m_channel = std::make_unique<QWebChannel>();
    // The page reaches the gateway by the name "gateway" in its main world, through the script
    // inserted below.
    m_channel->registerObject(QStringLiteral("gateway"), m_gateway.get());
    m_page->setWebChannel(m_channel.get(), QWebEngineScript::MainWorld);
    m_page->scripts().insert(PageScripts::bridge(m_config.clientOrigin, m_config.signInOrigin));
    // Without a handler the engine cancels every download; the page's files go where a
    // browser would put them.
    m_downloads = std::make_unique<PageDownloads>(
        m_page.get(), downloadPolicy(), [this](const QString& fileName) {
            m_tray->showMessage(fileName, QStringLiteral("Saved in your Downloads folder"));
        });
    // The profile reports downloads from every page; PageDownloads itself refuses any that did not
    // come from this page.
    connect(m_profile.get(), &QWebEngineProfile::downloadRequested, m_downloads.get(),
            &PageDownloads::handle);

    QUrl entry = m_config.clientOrigin;
    // The entry address is the client's origin with the configured entry page as its path.
    entry.setPath(m_config.entryPage);
    m_window->showPage(m_page.get(), entry);
}

void HostApplication::showMainWindow() {
    // Does nothing until createMainWindow has run.
    if (m_window) {
        m_window->showAndFocus();
    }
}

void HostApplication::quit() {
    std::fputs("Quitting application...\n", stdout);
    std::fflush(stdout);
    // Ends the event loop with code 0; the window's own close only hides it.
    QCoreApplication::exit(0);
}

void HostApplication::relaunch() {
    logInfo(kModule, QStringLiteral("restarting"));
    // The new host must find the lock free, or it would only show this window and end.
    m_guard->release();
    QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program itself, which startDetached takes apart.
    arguments.removeFirst();
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments)) {
        logError(kModule, QStringLiteral("the new host could not be started"));
        // The lock is taken back so later launches still reach this host; the result of acquire is
        // not checked.
        m_guard->acquire();
        return;
    }
    // This host only exits once the new one has been started.
    QCoreApplication::exit(0);
}

} // namespace korvel
