#pragma once

#include "AddressPolicy.h"
#include "HostError.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace korvel {

/// Downloads an address to a new file, with a plain GET and no headers of the page. Only the
/// policy's addresses are fetched, redirects included; the body is streamed to disk, and the
/// file appears only when the whole download has arrived. A failed download leaves the folder
/// as it was.
class FileDownloader : public QObject {
    Q_OBJECT
public:
    /// Larger downloads are cut off and fail; exports are a few megabytes.
    static constexpr qint64 kMaxBytes = 256LL * 1024 * 1024;

    using Progress = std::function<void(qint64 received, qint64 total)>;
    using Done = std::function<void(std::optional<HostError>)>;

    FileDownloader(QNetworkAccessManager* network, AddressPolicy policy, QObject* parent = nullptr);

    /// `filePath` is a path or file address, checked by NewFileWriter.
    void download(const QUrl& url, const QString& filePath, Progress onProgress, Done onDone);

private:
    QNetworkAccessManager* m_network;
    AddressPolicy m_policy;
};

} // namespace korvel
