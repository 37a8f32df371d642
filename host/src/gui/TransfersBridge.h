#pragma once

#include "AddressPolicy.h"
#include "BridgeFeature.h"

class QNetworkAccessManager;

namespace korvel {

class FileDownloader;

/// Downloads of an address to a file, with progress on the call's `onProgress` channel.
class TransfersBridge : public BridgeFeature {
    Q_OBJECT
public:
    TransfersBridge(QNetworkAccessManager* network, AddressPolicy policy,
                    QObject* parent = nullptr);

private:
    void downloadToFile(const BridgeCall& call);

    FileDownloader* m_downloader;
};

} // namespace korvel
