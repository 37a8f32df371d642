#pragma once

#include "BridgeFeature.h"

#include <functional>

namespace korvel {

/// Ends or restarts the host process.
class ProcessBridge : public BridgeFeature {
    Q_OBJECT
public:
    /// `relaunch` starts a new host and ends this one.
    ProcessBridge(std::function<void()> relaunch, QObject* parent = nullptr);
};

} // namespace korvel
