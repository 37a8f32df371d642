#pragma once

#include "BridgeFeature.h"

namespace korvel {

/// Opens addresses allowed by the shell scope with the system's default handler.
class ShellBridge : public BridgeFeature {
    Q_OBJECT
public:
    explicit ShellBridge(QObject* parent = nullptr);

    static std::optional<HostError> openExternally(const QString& address);
};

} // namespace korvel
