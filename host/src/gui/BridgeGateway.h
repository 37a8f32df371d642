#pragma once

#include "PermissionSet.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <functional>

namespace korvel {

class BridgeFeature;

/// The one object the page sees: every call passes the caller check and the window's
/// permission set before it reaches the feature that owns the operation.
class BridgeGateway : public QObject {
    Q_OBJECT
public:
    BridgeGateway(QString windowLabel, PermissionSet permissions,
                  std::function<bool()> callerTrusted, QObject* parent = nullptr);

    /// Throws std::logic_error when another feature already handles one of its operations:
    /// which of the two would answer would otherwise depend on the order of registration.
    void addFeature(BridgeFeature* feature);

    Q_INVOKABLE void invoke(int callId, const QString& operation, const QJsonObject& args,
                            const QStringList& channels);

signals:
    // Variants, not JSON values: the channel serialises a QJsonValue argument wrongly.
    void settled(int callId, bool ok, const QVariant& value);
    void channelMessage(int callId, const QString& channel, const QVariant& payload);

private:
    QString m_window;
    PermissionSet m_permissions;
    std::function<bool()> m_callerTrusted;
    QHash<QString, BridgeFeature*> m_owners;
};

} // namespace korvel
