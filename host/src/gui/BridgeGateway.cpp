/*
 * Routes each page call to its owning feature after two checks. The first is whether the caller is
 * trusted, and the second is the window permission set. Every refusal still settles the call, so
 * the page is never left waiting.
 */
#include "BridgeGateway.h"

#include "BridgeFeature.h"
#include "Logger.h"

#include <stdexcept>

namespace korvel {

BridgeGateway::BridgeGateway(QString windowLabel, PermissionSet permissions,
                             std::function<bool()> callerTrusted, QObject* parent)
    : QObject(parent), m_window(std::move(windowLabel)), m_permissions(std::move(permissions)),
      m_callerTrusted(std::move(callerTrusted)) {}

// All names are checked before any is inserted, so a throw leaves the routing table unchanged.
void BridgeGateway::addFeature(BridgeFeature* feature) {
    const QStringList operations = feature->operations();
    for (const QString& operation : operations) {
        if (m_owners.contains(operation)) {
            throw std::logic_error("two bridge features handle " + operation.toStdString());
        }
    }
    for (const QString& operation : operations) {
        m_owners.insert(operation, feature);
    }
}

void BridgeGateway::invoke(int callId, const QString& operation, const QJsonObject& args,
                           const QStringList& channels) {
    // The call is built first, so even a refused invocation can settle it with a rejection.
    const BridgeCall call(this, callId, args, channels);
    // The caller check runs on every invocation, before the permission set is consulted.
    if (!m_callerTrusted()) {
        logWarn(QStringLiteral("bridge"),
                QStringLiteral("%1 refused: page is not on the client origin").arg(operation));
        call.reject(QStringLiteral("%1 refused: the page is not the client").arg(operation));
        return;
    }
    const auto owner = m_owners.constFind(operation);
    // A denied operation and an unknown one get the same answer, so the page cannot probe which
    // operations exist.
    if (!m_permissions.allows(m_window, operation) || owner == m_owners.cend()) {
        logWarn(QStringLiteral("bridge"),
                QStringLiteral("%1 refused for window %2").arg(operation, m_window));
        call.reject(QStringLiteral("%1 is not allowed in window %2").arg(operation, m_window));
        return;
    }
    (*owner)->call(operation, call);
}

} // namespace korvel
