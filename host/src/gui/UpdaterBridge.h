#pragma once

#include "BridgeFeature.h"
#include "UpdateManifest.h"

#include <QHash>

namespace korvel {

class Updater;

/// The update check and the combined download and install. A found update stays with
/// the host under a handle (`rid`) until the page closes it.
class UpdaterBridge : public BridgeFeature {
    Q_OBJECT
public:
    UpdaterBridge(Updater* updater, QString currentVersion, QObject* parent = nullptr);

private:
    void checkForUpdate(const BridgeCall& call);
    void downloadAndInstall(const BridgeCall& call);
    std::optional<quint32> handleOf(const BridgeCall& call) const;

    Updater* m_updater;
    QString m_currentVersion;
    QHash<quint32, UpdateManifest> m_updates;
    quint32 m_nextHandle = 1;
};

} // namespace korvel
