/*
 * Decides on each download from the profile's downloadRequested and saves the ones it allows.
 * handle logs only origins, refuses through isAllowed, makes the downloads folder, reserves a free
 * name through DownloadNames, points the request at it and accepts it. finished then logs the
 * outcome, passes the name of each completed file to m_saved, and removes the empty file reserved
 * for a failed one.
 */
#include "PageDownloads.h"

#include "ClientPage.h"
#include "DownloadNames.h"
#include "Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>

namespace korvel {

namespace {

const QString kModule = QStringLiteral("downloads");

// A blob: address carries the origin of the document that made it ("blob:korvel://app/<id>").
QUrl effectiveAddress(const QUrl& url) {
    // Any other scheme, data: included, is returned unchanged; both callers deal with data: before
    // using it.
    return url.scheme() == QLatin1String("blob") ? QUrl(url.path()) : url;
}

// Signed addresses carry their credentials in the query, so only the origin is ever logged.
QString originOf(const QUrl& url) {
    if (url.scheme() == QLatin1String("data")) {
        // A data: address holds its whole content, so only its scheme is logged.
        return QStringLiteral("data:");
    }
    return effectiveAddress(url)
        .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                  QUrl::RemoveFragment)
        .toDisplayString();
}

} // namespace

PageDownloads::PageDownloads(const ClientPage* page, AddressPolicy fileOrigins,
                             std::function<void(const QString&)> saved, QObject* parent)
    : QObject(parent), m_page(page), m_fileOrigins(std::move(fileOrigins)),
      m_saved(std::move(saved)) {}

bool PageDownloads::isAllowed(const QWebEngineDownloadRequest& request) const {
    // Downloads from other pages, requests to save a whole page, and any request made while the
    // page has left the client's origin are refused.
    if (request.page() != m_page || request.isSavePageDownload() ||
        !m_page->isOnClientOrigin(m_page->url())) {
        return false;
    }
    const QUrl url = request.url();
    // A data: address has no origin of its own; only the client's page, checked above, is
    // there to make one.
    if (url.scheme() == QLatin1String("data")) {
        return true;
    }
    const QUrl address = effectiveAddress(url);
    // A blob: must come from the client's origin; the file origins only allow plain addresses, so
    // a blob made by the sign-in pages is refused.
    return m_page->isOnClientOrigin(address) ||
           (url.scheme() != QLatin1String("blob") && m_fileOrigins.allows(address));
}

void PageDownloads::handle(QWebEngineDownloadRequest* request) {
    const QString origin = originOf(request->url());
    // The name is cleaned before it is logged or used to reserve a file.
    const QString name = DownloadNames::clean(request->suggestedFileName());
    if (!isAllowed(*request)) {
        logWarn(kModule, QStringLiteral("download of %1 from %2 refused").arg(name, origin));
        request->cancel();
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        logError(kModule, QStringLiteral("download of %1 from %2 failed: cannot create %3")
                              .arg(name, origin, folder));
        request->cancel();
        return;
    }
    // The reserved name may differ from the suggested one when that is already taken.
    const auto reserved = DownloadNames::reserve(folder, name);
    if (!reserved.ok()) {
        logError(kModule, QStringLiteral("download of %1 from %2 failed: %3")
                              .arg(name, origin, reserved.error().message));
        request->cancel();
        return;
    }
    const QString path = reserved.value();
    request->setDownloadDirectory(folder);
    // Only the file name is set here, because the folder was set on the line above.
    request->setDownloadFileName(QFileInfo(path).fileName());
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [this, request, path, origin] { finished(*request, path, origin); });
    // The connection is made before accept, so the end of the download is not missed.
    request->accept();
}

void PageDownloads::finished(const QWebEngineDownloadRequest& request, const QString& path,
                             const QString& origin) const {
    const QString name = QFileInfo(path).fileName();
    // A completed file is logged with its size and reported through m_saved.
    if (request.state() == QWebEngineDownloadRequest::DownloadCompleted) {
        logInfo(kModule, QStringLiteral("saved %1 from %2 (%3 bytes)")
                             .arg(name, origin)
                             .arg(request.receivedBytes()));
        m_saved(name);
        return;
    }
    logError(kModule, QStringLiteral("download of %1 from %2 failed: %3")
                          .arg(name, origin,
                               request.state() == QWebEngineDownloadRequest::DownloadCancelled
                                   ? QStringLiteral("cancelled")
                                   : request.interruptReasonString()));
    // The name was held with an empty file; a failed download leaves it behind unless removed.
    if (QFileInfo(path).size() == 0) {
        QFile::remove(path);
    }
}

} // namespace korvel
