#include "TransfersBridge.h"

#include "FileDownloader.h"

namespace korvel {

TransfersBridge::TransfersBridge(QNetworkAccessManager* network, QObject* parent)
    : BridgeFeature(parent), m_downloader(new FileDownloader(network, this)) {
    handle(QStringLiteral("downloadToFile"),
           [this](const BridgeCall& call) { downloadToFile(call); });
}

void TransfersBridge::downloadToFile(const BridgeCall& call) {
    const auto url = call.text(QStringLiteral("url"));
    const auto filePath = url ? call.text(QStringLiteral("filePath")) : std::nullopt;
    if (!filePath) {
        return;
    }
    FileDownloader::Request request{QUrl(*url, QUrl::StrictMode), *filePath, {}, std::nullopt};
    const QJsonObject headers = call.args().value(QLatin1String("headers")).toObject();
    for (auto header = headers.begin(); header != headers.end(); ++header) {
        request.headers.append({header.key().toUtf8(), header.value().toString().toUtf8()});
    }
    const QJsonValue body = call.args().value(QLatin1String("body"));
    if (body.isString()) {
        request.body = body.toString().toUtf8();
    }
    const QJsonValue id = call.args().value(QLatin1String("id"));
    m_downloader->download(
        request,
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
