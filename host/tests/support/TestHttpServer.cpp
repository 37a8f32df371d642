/*
 * Serves fixed answers over loopback. Each socket's bytes are gathered until the header ends. The
 * query-free path is then counted and its answer written, or a 404 when no answer is set for that
 * path.
 */
#include "TestHttpServer.h"

#include <QTcpSocket>

// Port 0 lets the system choose one. A failed listen shows only through isListening.
TestHttpServer::TestHttpServer(quint16 port) {
    m_server.listen(QHostAddress::LocalHost, port);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several connections, so every pending one is
        // taken.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString TestHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void TestHttpServer::serve(QTcpSocket* socket) {
    // A request split over several readyRead calls builds up in the socket's "request" property
    // until the blank line arrives. Any request body is ignored.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    const int headerEnd = request.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty("request", request);
        return;
    }
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    // "GET /export/a.xml?x=1 HTTP/1.1" gives "/export/a.xml", so hits and answers are per path
    // whatever the query. A malformed line gives an empty path.
    const QString path = QString::fromLatin1(requestLine.value(1)).section(QLatin1Char('?'), 0, 0);
    m_hits[path]++;
    const auto found = m_answers.constFind(path);
    const Answer answer =
        found != m_answers.cend() ? *found : Answer{404, "not found", "text/plain"};
    // The reason phrase is a fixed placeholder; only the number matters.
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
    response += "Content-Type: " + answer.contentType + "\r\n";
    response += "Access-Control-Allow-Origin: *\r\n";
    if (!answer.location.isEmpty()) {
        response += "Location: " + answer.location + "\r\n";
    }
    if (answer.endless) {
        // Without a length the body lasts until the connection closes, which it never does.
        socket->write(response + "\r\n" + answer.body);
        return;
    }
    response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    response += "Connection: close\r\n";
    socket->write(response + "\r\n" + answer.body);
    // Closing after the write keeps one request per connection.
    socket->disconnectFromHost();
}
