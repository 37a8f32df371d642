#pragma once

#include <QJsonObject>
#include <QTcpSocket>

/// Talks the DevTools protocol to one page of the host over a WebSocket, so tests can
/// run script in the real page. Waiting keeps the event loop turning.
class CdpClient : public QObject {
    Q_OBJECT
public:
    /// Connects to ws://host:port/devtools/page/<id>.
    bool connectTo(const QUrl& webSocketUrl);
    /// Evaluates `expression` (awaiting a promise) and answers the protocol's result object.
    /// With `asUserGesture` the page runs it as if the user had just clicked.
    QJsonObject evaluate(const QString& expression, int timeoutMs = 15000,
                         bool asUserGesture = false);

private:
    void sendText(const QByteArray& text);
    bool readFrames();

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QHash<int, QJsonObject> m_answers;
    int m_nextId = 1;
};
