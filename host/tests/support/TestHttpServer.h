#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>

/// A small HTTP/1.1 server on a loopback port for the tests: fixed answers per path,
/// CORS open, one request per connection.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        QByteArray location;  ///< for redirects
        bool endless = false; ///< send the body but never end the answer
    };

    explicit TestHttpServer(quint16 port = 0);

    quint16 port() const { return m_server.serverPort(); }
    bool isListening() const { return m_server.isListening(); }
    QString url(const QString& path) const;
    void set(const QString& path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    int hits(const QString& path) const { return m_hits.value(path); }

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_hits;
};
