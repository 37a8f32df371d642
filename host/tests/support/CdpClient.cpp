/*
 * A small WebSocket client over QTcpSocket, used to send DevTools protocol commands. connectTo
 * performs the HTTP upgrade handshake, sendText frames and masks outgoing text, and readFrames
 * splits the incoming bytes into frames and stores each JSON answer that has an id. evaluate sends
 * Runtime.evaluate with a fresh id and keeps the event loop turning until readFrames has stored
 * the matching answer. The handshake and the frame reader share m_buffer, and connectTo must
 * succeed before evaluate is called.
 */
#include "CdpClient.h"

#include "Wait.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>

bool CdpClient::connectTo(const QUrl& webSocketUrl) {
    m_socket.connectToHost(webSocketUrl.host(), quint16(webSocketUrl.port()));
    if (!waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 5000)) {
        return false;
    }
    // The key is 64 random bits written as decimal text and then base64. The answer's accept
    // header is not checked; only the 101 status is.
    const QByteArray key = QByteArray::number(QRandomGenerator::global()->generate64()).toBase64();
    m_socket.write("GET " + webSocketUrl.path().toLatin1() + " HTTP/1.1\r\nHost: " +
                   webSocketUrl.host().toLatin1() + ':' + QByteArray::number(webSocketUrl.port()) +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                   "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    if (!waitUntil(
            [this] {
                m_buffer += m_socket.readAll();
                return m_buffer.contains("\r\n\r\n");
            },
            5000) ||
        !m_buffer.startsWith("HTTP/1.1 101")) {
        return false;
    }
    // Removes the handshake headers; any bytes after them already belong to the first frame and
    // stay in the buffer. readyRead is connected only now, so the handshake wait and the slot
    // never both read.
    m_buffer.remove(0, m_buffer.indexOf("\r\n\r\n") + 4);
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        m_buffer += m_socket.readAll();
        readFrames();
    });
    return true;
}

void CdpClient::sendText(const QByteArray& text) {
    // Client frames are masked (RFC 6455, 5.3).
    QByteArray frame;
    // 0x81 marks a final text frame, and 0x80 in the next byte sets the mask bit.
    frame.append(char(0x81));
    // The length takes three forms. Below 126 it fits in the second byte. Up to 65535 the byte
    // holds 126, followed by two bytes: 300 becomes 126, 0x01, 0x2c. Larger lengths use 127,
    // followed by eight bytes with the most significant byte first.
    if (text.size() < 126) {
        frame.append(char(0x80 | text.size()));
    } else if (text.size() < 65536) {
        frame.append(char(0x80 | 126));
        frame.append(char(text.size() >> 8)).append(char(text.size() & 0xff));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.append(char((quint64(text.size()) >> shift) & 0xff));
        }
    }
    const quint32 mask = QRandomGenerator::global()->generate();
    const char maskBytes[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    frame.append(maskBytes, 4);
    // Each payload byte is XORed with the mask byte at its position modulo 4.
    for (qsizetype i = 0; i < text.size(); ++i) {
        frame.append(char(text[i] ^ maskBytes[i % 4]));
    }
    m_socket.write(frame);
}

bool CdpClient::readFrames() {
    // Takes one complete frame per pass and returns false when the rest has not yet arrived. The
    // opcode is not examined, and server frames are read as unmasked.
    while (m_buffer.size() >= 2) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_buffer.constData());
        quint64 length = bytes[1] & 0x7f;
        qsizetype offset = 2;
        if (length == 126) {
            if (m_buffer.size() < 4)
                return false;
            length = (quint64(bytes[2]) << 8) | bytes[3];
            offset = 4;
        } else if (length == 127) {
            if (m_buffer.size() < 10)
                return false;
            length = 0;
            for (int i = 2; i < 10; ++i) {
                length = (length << 8) | bytes[i];
            }
            offset = 10;
        }
        // A frame that is not yet complete stays in the buffer untouched until the next readyRead
        // adds bytes.
        if (quint64(m_buffer.size()) < offset + length) {
            return false;
        }
        const QByteArray payload = m_buffer.mid(offset, qsizetype(length));
        m_buffer.remove(0, offset + qsizetype(length));
        const QJsonObject message = QJsonDocument::fromJson(payload).object();
        // Messages without an id, such as events, are dropped. Answers are kept by id until
        // evaluate takes them.
        if (message.contains(QLatin1String("id"))) {
            m_answers.insert(message.value(QLatin1String("id")).toInt(), message);
        }
    }
    return true;
}

QJsonObject CdpClient::evaluate(const QString& expression, int timeoutMs, bool asUserGesture) {
    const int id = m_nextId++;
    const QJsonObject command{
        {QStringLiteral("id"), id},
        {QStringLiteral("method"), QStringLiteral("Runtime.evaluate")},
        {QStringLiteral("params"), QJsonObject{{QStringLiteral("expression"), expression},
                                               {QStringLiteral("awaitPromise"), true},
                                               {QStringLiteral("returnByValue"), true},
                                               {QStringLiteral("userGesture"), asUserGesture}}}};
    sendText(QJsonDocument(command).toJson(QJsonDocument::Compact));
    // On timeout the answer is {timeout: true}. A later answer for that id is still stored in
    // m_answers but is never taken.
    if (!waitUntil([this, id] { return m_answers.contains(id); }, timeoutMs)) {
        return QJsonObject{{QStringLiteral("timeout"), true}};
    }
    // Answers the protocol's result member, which HostProcess::valueOf then reads for result or
    // exceptionDetails.
    return m_answers.take(id).value(QLatin1String("result")).toObject();
}
