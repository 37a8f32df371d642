#pragma once

#include "BridgeFeature.h"

class QNetworkAccessManager;

namespace korvel {

class FileDownloader;

/// Downloads of an address to a file, with progress on the call's `onProgress` channel.
class TransfersBridge : public BridgeFeature {
    Q_OBJECT
public:
    explicit TransfersBridge(QNetworkAccessManager* network, QObject* parent = nullptr);

private:
    void downloadToFile(const BridgeCall& call);

    FileDownloader* m_downloader;
};

} // namespace korvel
