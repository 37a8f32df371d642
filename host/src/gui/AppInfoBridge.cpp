/*
 * Registers three read-only operations that resolve at once. The version and identifier are copied
 * from the configuration at construction, and qVersion() reports the Qt library in use at run
 * time.
 */
#include "AppInfoBridge.h"

namespace korvel {

AppInfoBridge::AppInfoBridge(const HostConfig& config, QObject* parent) : BridgeFeature(parent) {
    handle(QStringLiteral("readAppVersion"),
           [version = config.version](const BridgeCall& call) { call.resolve(version); });
    handle(QStringLiteral("readAppIdentifier"),
           [id = config.identifier](const BridgeCall& call) { call.resolve(id); });
    handle(QStringLiteral("readShellVersion"),
           [](const BridgeCall& call) { call.resolve(QString::fromLatin1(qVersion())); });
}

} // namespace korvel
