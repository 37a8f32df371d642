#pragma once

#include "BridgeFeature.h"
#include "HostConfig.h"

namespace korvel {

/// Version and identity of the host.
class AppInfoBridge : public BridgeFeature {
    Q_OBJECT
public:
    explicit AppInfoBridge(const HostConfig& config, QObject* parent = nullptr);
};

} // namespace korvel
