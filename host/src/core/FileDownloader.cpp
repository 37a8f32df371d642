/*
 * Checks the address against the policy, opens a new file through NewFileWriter and streams an
 * HttpTransfer into it; when the transfer ends the file is committed or dropped and onDone is
 * called once.
 */
#include "FileDownloader.h"

#include "HttpTransfer.h"
#include "NewFileWriter.h"

namespace korvel {

FileDownloader::FileDownloader(QNetworkAccessManager* network, AddressPolicy policy,
                               QObject* parent)
    : QObject(parent), m_network(network), m_policy(std::move(policy)) {}

void FileDownloader::download(const QUrl& url, const QString& filePath, Progress onProgress,
                              Done onDone) {
    // The message shows the address without its query, cut to 200 characters.
    if (!m_policy.allows(url)) {
        onDone(HostError{HostError::Kind::Refused,
                         QStringLiteral("Downloading from %1 is not allowed.")
                             .arg(url.toDisplayString(QUrl::RemoveQuery).left(200))});
        return;
    }
    auto opened = NewFileWriter::open(filePath);
    if (!opened.ok()) {
        onDone(opened.error());
        return;
    }
    std::shared_ptr<NewFileWriter> file = opened.value();
    HttpTransfer::Options options;
    options.maxBytes = kMaxBytes;
    // Redirects are judged by the same policy; the lambda holds its own copy, taken by value.
    options.addressAllowed = [policy = m_policy](const QUrl& address) {
        return policy.allows(address);
    };
    auto* transfer = new HttpTransfer(m_network, url, options, file->device(), this);
    connect(transfer, &HttpTransfer::progress, this, onProgress);
    connect(transfer, &HttpTransfer::finished, this,
            [file, transfer, onDone](const QString& error) mutable {
                transfer->deleteLater();
                const std::optional<HostError> outcome =
                    error.isEmpty() ? file->commit()
                                    : std::optional(HostError{HostError::Kind::Network, error});
                // Dropping an uncommitted writer removes what it wrote.
                file.reset();
                // The writer is released before onDone, so a failed file is already gone when the
                // caller hears of it.
                onDone(outcome);
            });
    transfer->start();
}

} // namespace korvel
