#include "SingleInstanceGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace korvel {

namespace {

// Per user: the same identifier run by two accounts must not meet.
QString nameFor(const QString& identifier) {
    const QByteArray user =
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha1).toHex();
    return identifier + QLatin1Char('-') + QString::fromLatin1(user.left(12));
}

// The user's own runtime folder, which only its owner can enter ($XDG_RUNTIME_DIR; Qt checks
// its owner and permissions). In a shared temporary folder another local user could create
// the lock or the socket first, to keep Korvel from starting or to receive its arguments.
QString privateFolder() {
#ifdef Q_OS_WIN
    // Named pipes have no folder; the pipe is created for the current user only.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Empty when Qt refuses the folder (another owner); the profile is the user's alone too.
    return runtime.isEmpty()
               ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
               : runtime;
#endif
}

QString serverNameFor(const QString& identifier) {
#ifdef Q_OS_WIN
    return nameFor(identifier);
#else
    return QDir(privateFolder()).filePath(nameFor(identifier) + QStringLiteral(".socket"));
#endif
}

constexpr int kTimeoutMs = 3000;

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& identifier, QObject* parent)
    : QObject(parent), m_serverName(serverNameFor(identifier)),
      m_lock(QDir(privateFolder()).filePath(nameFor(identifier) + QStringLiteral(".lock"))) {
    QDir().mkpath(privateFolder());
    m_lock.setStaleLockTime(0);
}

SingleInstanceGuard::~SingleInstanceGuard() {
    release();
}

bool SingleInstanceGuard::acquire() {
    if (!m_lock.tryLock(0)) {
        return false;
    }
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket left by a crashed host is stale.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        qWarning("single instance: cannot listen on %s", qPrintable(m_serverName));
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstanceGuard::readLaunch);
    return true;
}

bool SingleInstanceGuard::notifyRunning(const QStringList& arguments,
                                        const QString& workingDirectory) {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kTimeoutMs)) {
        return false;
    }
    const QJsonObject launch{{QStringLiteral("args"), QJsonArray::fromStringList(arguments)},
                             {QStringLiteral("cwd"), workingDirectory}};
    socket.write(QJsonDocument(launch).toJson(QJsonDocument::Compact) + '\n');
    const bool sent = socket.waitForBytesWritten(kTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstanceGuard::release() {
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    if (m_lock.isLocked()) {
        m_lock.unlock();
    }
}

void SingleInstanceGuard::readLaunch() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                return;
            }
            const QJsonObject launch = QJsonDocument::fromJson(socket->readLine()).object();
            QStringList arguments;
            for (const QJsonValue& argument : launch.value(QLatin1String("args")).toArray()) {
                arguments << argument.toString();
            }
            emit secondLaunch(arguments, launch.value(QLatin1String("cwd")).toString());
            socket->disconnectFromServer();
        });
    }
}

} // namespace korvel
