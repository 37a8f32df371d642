#include "FileDownloader.h"

#include "HttpTransfer.h"
#include "PathRules.h"

#include <QSaveFile>

namespace korvel {

FileDownloader::FileDownloader(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_network(network) {}

void FileDownloader::download(const Request& request, Progress onProgress, Done onDone) {
    const auto path = PathRules::localPath(request.filePath);
    if (!path.ok()) {
        onDone(path.error());
        return;
    }
    if (request.url.scheme() != QLatin1String("https") &&
        request.url.scheme() != QLatin1String("http")) {
        onDone(HostError{HostError::Kind::Refused,
                         QStringLiteral("only http and https addresses can be downloaded")});
        return;
    }
    auto* file = new QSaveFile(path.value(), this);
    if (!file->open(QIODevice::WriteOnly)) {
        const QString reason = file->errorString();
        delete file;
        onDone(HostError{HostError::Kind::Io,
                         QStringLiteral("Cannot write %1: %2").arg(path.value(), reason)});
        return;
    }
    HttpTransfer::Options options;
    options.headers = request.headers;
    options.body = request.body;
    auto* transfer = new HttpTransfer(m_network, request.url, options, file, this);
    connect(transfer, &HttpTransfer::progress, this, onProgress);
    connect(transfer, &HttpTransfer::finished, this,
            [file, transfer, onDone, target = path.value()](const QString& error) {
                std::optional<HostError> outcome;
                if (!error.isEmpty()) {
                    file->cancelWriting();
                    file->commit();
                    outcome = HostError{HostError::Kind::Network, error};
                } else if (!file->commit()) {
                    outcome = HostError{
                        HostError::Kind::Io,
                        QStringLiteral("Cannot write %1: %2").arg(target, file->errorString())};
                }
                file->deleteLater();
                transfer->deleteLater();
                onDone(outcome);
            });
    transfer->start();
}

} // namespace korvel
