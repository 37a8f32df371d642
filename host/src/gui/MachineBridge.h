#pragma once

#include "BridgeFeature.h"

namespace korvel {

/// A stable id of this computer, specific to the application so the system's own id
/// never leaves the host.
class MachineBridge : public BridgeFeature {
    Q_OBJECT
public:
    explicit MachineBridge(const QString& identifier, QObject* parent = nullptr);

    /// The system's machine id hashed with `identifier`, shaped as a UUID; empty if unknown.
    static QString machineUid(const QString& identifier);
};

} // namespace korvel
