#pragma once

#include "BridgeCall.h"

#include <QHash>
#include <QObject>

#include <functional>

namespace korvel {

/// One family of host operations (files, transfers, dialogs...) that the page can reach
/// through the gateway once the permission set grants them.
class BridgeFeature : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const BridgeCall&)>;
    using QObject::QObject;

    QStringList operations() const { return m_handlers.keys(); }
    void call(const QString& operation, const BridgeCall& call) const;

protected:
    void handle(const QString& operation, Handler handler);

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace korvel
