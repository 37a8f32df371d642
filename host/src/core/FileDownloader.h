#pragma once

#include "HostError.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace korvel {

/// Downloads an address to a file. The file appears only when the whole download has
/// arrived; a failed download leaves the folder as it was.
class FileDownloader : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUrl url;
        QString filePath; ///< a path or file address, checked by PathRules
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<QByteArray> body;
    };
    using Progress = std::function<void(qint64 received, qint64 total)>;
    using Done = std::function<void(std::optional<HostError>)>;

    explicit FileDownloader(QNetworkAccessManager* network, QObject* parent = nullptr);

    void download(const Request& request, Progress onProgress, Done onDone);

private:
    QNetworkAccessManager* m_network;
};

} // namespace korvel
