/*
 * Gives the page a downloadToFile call, backed by a FileDownloader that this feature owns and that
 * shares the given network manager and address policy. Each call is checked for its url and
 * filePath texts and for any page-chosen headers or body. Progress is then streamed back on
 * onProgress, and the call is settled when the download ends.
 */
#include "TransfersBridge.h"

#include "FileDownloader.h"

namespace korvel {

TransfersBridge::TransfersBridge(QNetworkAccessManager* network, AddressPolicy policy,
                                 QObject* parent)
    : BridgeFeature(parent), m_downloader(new FileDownloader(network, std::move(policy), this)) {
    handle(QStringLiteral("downloadToFile"),
           [this](const BridgeCall& call) { downloadToFile(call); });
}

void TransfersBridge::downloadToFile(const BridgeCall& call) {
    const auto url = call.text(QStringLiteral("url"));
    // filePath is read only when url is present, so a single missing argument ends the call at the
    // first check.
    const auto filePath = url ? call.text(QStringLiteral("filePath")) : std::nullopt;
    if (!filePath) {
        return;
    }
    // The page chooses neither the method nor the headers: with them a download could call
    // the service, or any other listed origin, on the user's behalf.
    if (!call.args().value(QLatin1String("headers")).toObject().isEmpty()) {
        call.reject(QStringLiteral("Download headers are not allowed."));
        return;
    }
    // Any body key fails here, even one set to null. Only a body key that is absent entirely
    // passes.
    if (!call.args().value(QLatin1String("body")).isUndefined()) {
        call.reject(QStringLiteral("Only GET downloads are allowed."));
        return;
    }
    // The page's id is echoed unchanged in every progress message, so the page can tell its
    // downloads apart.
    const QJsonValue id = call.args().value(QLatin1String("id"));
    // StrictMode makes QUrl refuse malformed text rather than repair it. Both callbacks capture
    // call by value, so it stays usable after this method returns.
    m_downloader->download(
        QUrl(*url, QUrl::StrictMode), *filePath,
        [call, id](qint64 received, qint64 total) {
            call.send(QStringLiteral("onProgress"),
                      QJsonObject{{QStringLiteral("id"), id},
                                  {QStringLiteral("progress"), received},
                                  {QStringLiteral("total"), total}});
        },
        [call](std::optional<HostError> error) {
            if (error) {
                call.reject(*error);
            } else {
                call.resolve();
            }
        });
}

} // namespace korvel
