/*
 * Answers a page call through its gateway's signals. The shared State makes every copy of a call
 * share one settled flag, so only the first resolve or reject answers. Nothing is emitted once the
 * gateway is gone.
 */
#include "BridgeCall.h"

#include "BridgeGateway.h"

namespace korvel {

BridgeCall::BridgeCall(QPointer<BridgeGateway> gateway, int id, QJsonObject args,
                       QStringList channels)
    : m_state(std::make_shared<State>(State{std::move(gateway), id, std::move(channels)})),
      m_args(std::move(args)) {}

std::optional<QString> BridgeCall::text(const QString& name) const {
    const QJsonValue value = m_args.value(name);
    // A number or missing value rejects the whole call, so a handler must stop when it gets
    // nullopt.
    if (!value.isString()) {
        reject(HostError{HostError::Kind::InvalidArgument,
                         QStringLiteral("argument '%1' must be a string").arg(name)});
        return std::nullopt;
    }
    return value.toString();
}

bool BridgeCall::hasChannel(const QString& name) const {
    return m_state->channels.contains(name);
}

void BridgeCall::send(const QString& channel, const QJsonValue& payload) const {
    // Messages are dropped after settlement and on any channel the page did not list when calling.
    if (m_state->gateway && !m_state->settled && hasChannel(channel)) {
        emit m_state->gateway->channelMessage(m_state->id, channel, payload.toVariant());
    }
}

void BridgeCall::resolve(const QJsonValue& value) const {
    if (m_state->gateway && !m_state->settled) {
        m_state->settled = true;
        emit m_state->gateway->settled(m_state->id, true, value.toVariant());
    }
}

// Only the message is passed on; the error kind does not reach the page.
void BridgeCall::reject(const HostError& error) const {
    reject(error.message);
}

void BridgeCall::reject(const QString& message) const {
    if (m_state->gateway && !m_state->settled) {
        m_state->settled = true;
        emit m_state->gateway->settled(m_state->id, false, QVariant(message));
    }
}

} // namespace korvel
