/*
 * Maps operation names to handler functions for one feature.
 */
#include "BridgeFeature.h"

namespace korvel {

void BridgeFeature::call(const QString& operation, const BridgeCall& call) const {
    const auto handler = m_handlers.constFind(operation);
    if (handler == m_handlers.cend()) {
        // Reached only when the gateway routes an operation that this feature never registered.
        call.reject(QStringLiteral("%1 is not an operation of this host").arg(operation));
        return;
    }
    (*handler)(call);
}

void BridgeFeature::handle(const QString& operation, Handler handler) {
    // Registering the same name again replaces the earlier handler.
    m_handlers.insert(operation, std::move(handler));
}

} // namespace korvel
