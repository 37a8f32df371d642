#pragma once

#include "AddressPolicy.h"
#include "AssetTable.h"
#include "HostConfig.h"

#include <QObject>

#include <memory>

class QNetworkAccessManager;
class QWebChannel;
class QWebEngineProfile;

namespace korvel {

class BridgeGateway;
class ClientPage;
class DialogsBridge;
class MainWindow;
class PageDownloads;
class SchemeHandler;
class SingleInstanceGuard;
class TrayIcon;
class UpdateInstaller;
class Updater;

/// The running host: services registered in a fixed order, the log and the tray set up,
/// then the main window on the embedded client.
class HostApplication : public QObject {
    Q_OBJECT
public:
    HostApplication(HostConfig config, AssetTable assets);
    ~HostApplication() override;

    /// False when a host already runs; it has then been asked to show its window.
    bool start();

private:
    void registerServices();
    /// Where the page may have files fetched from: the service and its file origins.
    AddressPolicy downloadPolicy() const;
    void setUp();
    /// Shows the main window at once; the client's page follows in loadClient.
    void createMainWindow();
    void loadClient();
    void showMainWindow();
    void quit();
    void relaunch();

    HostConfig m_config;
    AssetTable m_assets;
    std::unique_ptr<SingleInstanceGuard> m_guard;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<UpdateInstaller> m_installer;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<SchemeHandler> m_scheme;
    std::unique_ptr<ClientPage> m_page;
    std::unique_ptr<QWebChannel> m_channel;
    std::unique_ptr<PageDownloads> m_downloads;
    std::unique_ptr<BridgeGateway> m_gateway;
    DialogsBridge* m_dialogs = nullptr;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<TrayIcon> m_tray;
};

} // namespace korvel
