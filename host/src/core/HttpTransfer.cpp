/*
 * Runs one GET, checking the start address and each redirect against the caller's rule, or only
 * http and https without one. The body is streamed into the sink within a byte limit, and finished
 * carries an empty string on success or an error text. fail and m_done make the first outcome
 * final: after it no reads, writes or further finished signals happen.
 */
#include "HttpTransfer.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace korvel {

namespace {

// What Qt may hold for us between two reads; the rest waits in the socket.
constexpr qint64 kReadBufferBytes = 1 << 20;
// A redirect's own body is dropped, and a server that sends a long one is not followed.
constexpr qint64 kMaxRedirectBodyBytes = 64 * 1024;

// 300 and 304 are not among them, so they end as errors in onReadyRead.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

HttpTransfer::HttpTransfer(QNetworkAccessManager* network, QUrl url, Options options,
                           QIODevice* sink, QObject* parent)
    : QObject(parent), m_network(network), m_url(std::move(url)), m_options(std::move(options)),
      m_sink(sink) {}

void HttpTransfer::start() {
    const auto allowed = [this](const QUrl& url) {
        return m_options.addressAllowed ? m_options.addressAllowed(url)
                                        : (url.scheme() == QLatin1String("https") ||
                                           url.scheme() == QLatin1String("http"));
    };
    if (!allowed(m_url)) {
        fail(QStringLiteral("address not allowed: %1").arg(m_url.toDisplayString()));
        return;
    }
    QNetworkRequest request(m_url);
    // With this policy Qt waits for redirectAllowed before following, so each hop passes the check
    // below; at most 5 hops are followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    m_reply = m_network->get(request);
    // The reply is deleted together with the transfer.
    m_reply->setParent(this);
    // Caps what Qt buffers between reads; the rest waits in the socket.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::redirected, this, [this, allowed](const QUrl& target) {
        if (allowed(target)) {
            // Emitted on the reply itself, which is what lets Qt follow the redirect.
            emit m_reply->redirectAllowed();
        } else {
            fail(QStringLiteral("redirect not allowed: %1").arg(target.toDisplayString()));
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HttpTransfer::onFinished);
}

void HttpTransfer::onReadyRead() {
    if (m_done) {
        return;
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect's body is read only to be dropped, and more than 64 KiB of it fails the transfer.
    if (isRedirect(status)) {
        m_redirectBodyBytes += m_reply->readAll().size();
        if (m_redirectBodyBytes > kMaxRedirectBodyBytes) {
            fail(QStringLiteral("HTTP %1 from %2").arg(status).arg(m_url.toDisplayString()));
        }
        return;
    }
    // The body of an error answer is not the file, and nobody reads it: it could be endless.
    if (status >= 300) {
        fail(QStringLiteral("HTTP %1 from %2").arg(status).arg(m_url.toDisplayString()));
        return;
    }
    // The announced length is checked before any chunk is written: with maxBytes 256 MiB, a
    // Content-Length of 300 MiB fails at once.
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (m_options.maxBytes >= 0 && announced > m_options.maxBytes) {
        fail(
            QStringLiteral("download is larger than the %1 bytes allowed").arg(m_options.maxBytes));
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    m_received += chunk.size();
    // Counted as well, because the length may be missing or wrong; a negative maxBytes turns both
    // checks off.
    if (m_options.maxBytes >= 0 && m_received > m_options.maxBytes) {
        fail(
            QStringLiteral("download is larger than the %1 bytes allowed").arg(m_options.maxBytes));
        return;
    }
    if (m_sink->write(chunk) != chunk.size()) {
        fail(QStringLiteral("cannot write the download: %1").arg(m_sink->errorString()));
        return;
    }
    // The total is 0 when the server sent no Content-Length.
    emit progress(m_received, m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
}

void HttpTransfer::onFinished() {
    if (m_done) {
        return;
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_reply->error() != QNetworkReply::NoError) {
        // With a status the message names it; otherwise Qt's error text is used.
        fail(status ? QStringLiteral("HTTP %1 from %2").arg(status).arg(m_url.toDisplayString())
                    : m_reply->errorString());
        return;
    }
    // Reads whatever arrived after the last readyRead, which can still fail on status, size or
    // writing.
    onReadyRead();
    if (m_done) {
        return;
    }
    m_done = true;
    emit finished(QString());
}

void HttpTransfer::fail(const QString& error) {
    if (m_done) {
        return;
    }
    m_done = true;
    // m_reply is still null when start refused the address before sending anything.
    if (m_reply) {
        // Disconnecting first keeps signals the abort may raise from reaching this object's
        // handlers.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    emit finished(error);
}

} // namespace korvel
