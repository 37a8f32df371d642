/*
 * Serves the client from an in-memory asset table on its custom scheme. requestStarted first
 * checks the host and the method, then resolve maps the path to an entry. The entry is inflated
 * and handed to the job in a buffer, together with the entry's MIME type.
 */
#include "SchemeHandler.h"

#include "Logger.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

namespace korvel {

SchemeHandler::SchemeHandler(AssetTable assets, QUrl origin, QString entryPage, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_assets(assets), m_origin(std::move(origin)),
      m_entryPage(std::move(entryPage)) {}

const AssetEntry* SchemeHandler::resolve(const QString& path) const {
    // An empty path and "/" both mean the entry page itself.
    const QString wanted = path.isEmpty() || path == QLatin1String("/") ? m_entryPage : path;
    if (const AssetEntry* entry = m_assets.find(wanted)) {
        return entry;
    }
    // Unknown paths fall back to the entry page, except under /assets/, where a missing file is a
    // real miss. For example, /settings/units gives the entry page, while /assets/x.js gives
    // nullptr.
    return wanted.startsWith(QLatin1String("/assets/")) ? nullptr : m_assets.find(m_entryPage);
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    // Only GET requests on the configured origin's host are served. Anything else is denied before
    // any lookup.
    if (url.host() != m_origin.host() || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const AssetEntry* entry = resolve(url.path());
    if (!entry) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto content = AssetTable::inflate(*entry);
    if (!content) {
        logError(QStringLiteral("assets"), QStringLiteral("corrupt entry %1").arg(entry->path));
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // Parenting the buffer to the job ties the buffer's lifetime to the job that reads it.
    auto* buffer = new QBuffer(job);
    buffer->setData(*content);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray(entry->mimeType), buffer);
}

} // namespace korvel
