/*
 * Connects the page to the Updater through three calls. checkForUpdate stores a found manifest
 * under a new numeric handle and returns that handle with the update's details. downloadAndInstall
 * and closeResource take the handle back, and handleOf rejects any handle not in m_updates. An
 * entry stays in the table until closeResource removes it, so each check that finds an update adds
 * one entry.
 */
#include "UpdaterBridge.h"

#include "Updater.h"

namespace korvel {

UpdaterBridge::UpdaterBridge(Updater* updater, QString currentVersion, QObject* parent)
    : BridgeFeature(parent), m_updater(updater), m_currentVersion(std::move(currentVersion)) {
    handle(QStringLiteral("checkForUpdate"),
           [this](const BridgeCall& call) { checkForUpdate(call); });
    handle(QStringLiteral("downloadAndInstall"),
           [this](const BridgeCall& call) { downloadAndInstall(call); });
    handle(QStringLiteral("closeResource"), [this](const BridgeCall& call) {
        // When the handle is unknown, handleOf has already rejected the call, so nothing more is
        // sent.
        if (const auto rid = handleOf(call)) {
            m_updates.remove(*rid);
            call.resolve();
        }
    });
}

std::optional<quint32> UpdaterBridge::handleOf(const BridgeCall& call) const {
    // A missing or non-numeric rid reads as 0. It is rejected unless a stored handle has that
    // number.
    const quint32 rid = quint32(call.args().value(QLatin1String("rid")).toInteger(0));
    if (!m_updates.contains(rid)) {
        call.reject(QStringLiteral("No update with handle %1.").arg(rid));
        return std::nullopt;
    }
    return rid;
}

void UpdaterBridge::checkForUpdate(const BridgeCall& call) {
    m_updater->check([this, call](Expected<std::optional<UpdateManifest>> result) {
        if (!result.ok()) {
            call.reject(result.error());
            return;
        }
        // A successful check with no manifest means there is nothing to install, and the page
        // receives null.
        if (!result.value()) {
            call.resolve(QJsonValue::Null);
            return;
        }
        const UpdateManifest& update = *result.value();
        // Each found update gets a new handle: the first check that finds one gives 1, the next
        // gives 2. Closing a handle does not lower the counter.
        const quint32 rid = m_nextHandle++;
        m_updates.insert(rid, update);
        call.resolve(QJsonObject{{QStringLiteral("rid"), qint64(rid)},
                                 {QStringLiteral("currentVersion"), m_currentVersion},
                                 {QStringLiteral("version"), update.version},
                                 {QStringLiteral("date"), update.pubDate},
                                 {QStringLiteral("body"), update.notes},
                                 {QStringLiteral("rawJson"), update.raw}});
    });
}

void UpdaterBridge::downloadAndInstall(const BridgeCall& call) {
    const auto rid = handleOf(call);
    if (!rid) {
        return;
    }
    m_updater->downloadAndInstall(
        m_updates.value(*rid),
        [call](const QString& event, qint64 value) {
            QJsonObject message{{QStringLiteral("event"), event}};
            // Started carries the total length and Progress the size of one chunk. Any other event
            // goes out with no data field.
            if (event == QLatin1String("Started")) {
                message.insert(QStringLiteral("data"),
                               QJsonObject{{QStringLiteral("contentLength"), value}});
            } else if (event == QLatin1String("Progress")) {
                message.insert(QStringLiteral("data"),
                               QJsonObject{{QStringLiteral("chunkLength"), value}});
            }
            call.send(QStringLiteral("onEvent"), message);
        },
        [call](std::optional<HostError> error) { error ? call.reject(*error) : call.resolve(); });
}

} // namespace korvel
