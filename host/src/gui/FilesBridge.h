#pragma once

#include "BridgeFeature.h"

namespace korvel {

/// Path arithmetic and the read-only file-system queries the client needs for exports.
class FilesBridge : public BridgeFeature {
    Q_OBJECT
public:
    explicit FilesBridge(QObject* parent = nullptr);

private:
    static void pathExists(const BridgeCall& call);
    static void readDirectory(const BridgeCall& call);
};

} // namespace korvel
