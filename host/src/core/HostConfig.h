#pragma once

#include "BuildSettings.h"
#include "HostError.h"
#include "LogLevel.h"
#include "MinisignPublicKey.h"

#include <QSize>
#include <QUrl>

namespace korvel {

struct WindowConfig {
    QString label = QStringLiteral("main");
    QString title = QStringLiteral("Korvel Application");
    QSize innerSize{1706, 1000};
    bool devToolsEnabled = true;
};

struct LogConfig {
    QString fileName = QStringLiteral("Korvel.log");
    qint64 maxFileBytes = 40000;
    LogLevel minimumLevel = LogLevel::Info;
};

struct UpdaterConfig {
    QUrl manifestUrl;
    MinisignPublicKey publicKey;
    /// Plain-HTTP feeds on the loopback interface are accepted only by local builds.
    bool loopbackHttpAllowed = false;
};

/// Everything the host needs to know before it starts, fixed at build time.
struct HostConfig {
    QString identifier = QStringLiteral("com.Silvanor.korvel.morva");
    QString productName = QStringLiteral("Korvel");
    QString version;
    QString entryPage = QStringLiteral("/index.html");
    QString profile;
    QUrl clientOrigin;
    /// The user pool's hosted sign-in pages, which may load in the main window (without the
    /// bridge) so that their redirect comes back to the client.
    QUrl signInOrigin;
    /// Where the page may download files from: the service and the origins of its file addresses.
    QList<QUrl> downloadOrigins;
    WindowConfig window;
    LogConfig log;
    UpdaterConfig updater;

    static Expected<HostConfig> build(const BuildSettings& settings);
};

} // namespace korvel
