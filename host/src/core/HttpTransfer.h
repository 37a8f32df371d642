#pragma once

#include "HostError.h"

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>

#include <functional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace korvel {

/// One HTTP GET streamed into a device, with an optional size
/// limit and a rule that every address, redirects included, has to pass. An answer of 300 or
/// more other than a redirect fails at once, without its body being read.
class HttpTransfer : public QObject {
    Q_OBJECT
public:
    struct Options {
        qint64 maxBytes = -1; ///< abort once more arrive; -1 for no limit
        std::function<bool(const QUrl&)> addressAllowed;
    };

    HttpTransfer(QNetworkAccessManager* network, QUrl url, Options options, QIODevice* sink,
                 QObject* parent = nullptr);

    void start();

signals:
    void progress(qint64 received, qint64 total);
    /// Emitted once; `error` is empty on success.
    void finished(const QString& error);

private:
    void onReadyRead();
    void onFinished();
    void fail(const QString& error);

    QNetworkAccessManager* m_network;
    QUrl m_url;
    Options m_options;
    QIODevice* m_sink;
    QPointer<QNetworkReply> m_reply;
    qint64 m_received = 0;
    qint64 m_redirectBodyBytes = 0;
    bool m_done = false;
};

} // namespace korvel
