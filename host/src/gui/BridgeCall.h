#pragma once

#include "HostError.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvel {

class BridgeGateway;

/// One call from the page: its arguments, its progress channels and its single answer.
class BridgeCall {
public:
    BridgeCall(QPointer<BridgeGateway> gateway, int id, QJsonObject args, QStringList channels);

    const QJsonObject& args() const { return m_args; }
    /// The string argument `name`; rejects the call and answers nothing when it is absent.
    std::optional<QString> text(const QString& name) const;

    bool hasChannel(const QString& name) const;
    void send(const QString& channel, const QJsonValue& payload) const;
    void resolve(const QJsonValue& value = QJsonValue()) const;
    void reject(const HostError& error) const;
    void reject(const QString& message) const;

private:
    struct State {
        QPointer<BridgeGateway> gateway;
        int id;
        QStringList channels;
        bool settled = false;
    };
    std::shared_ptr<State> m_state;
    QJsonObject m_args;
};

} // namespace korvel
