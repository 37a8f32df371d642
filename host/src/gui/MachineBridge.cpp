/*
 * Answers getMachineUid with {id}, or rejects it when the system gives no machine id.
 */
#include "MachineBridge.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <QUuid>

namespace korvel {

MachineBridge::MachineBridge(const QString& identifier, QObject* parent) : BridgeFeature(parent) {
    handle(QStringLiteral("getMachineUid"), [identifier](const BridgeCall& call) {
        const QString id = machineUid(identifier);
        if (id.isEmpty()) {
            call.reject(QStringLiteral("The machine id is not available."));
        } else {
            call.resolve(QJsonObject{{QStringLiteral("id"), id}});
        }
    });
}

QString MachineBridge::machineUid(const QString& identifier) {
    const QByteArray system = QSysInfo::machineUniqueId();
    if (system.isEmpty()) {
        return {};
    }
    const QByteArray digest =
        QCryptographicHash::hash(system + '/' + identifier.toUtf8(), QCryptographicHash::Sha256);
    return QUuid::fromRfc4122(digest.left(16)).toString(QUuid::WithoutBraces);
}

} // namespace korvel
