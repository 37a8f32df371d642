#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

namespace korvel {

/// Keeps one running host per user: the first launch holds a lock and listens; a later
/// launch hands over its arguments and working directory and ends.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceGuard(const QString& identifier, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    /// True when this process is the first one; it then listens for later launches.
    bool acquire();
    /// Tells the running host about this launch; false when it could not be reached.
    bool notifyRunning(const QStringList& arguments, const QString& workingDirectory);
    /// Gives up the lock, so a restarted host can take it.
    void release();

signals:
    void secondLaunch(const QStringList& arguments, const QString& workingDirectory);

private:
    void readLaunch();

    QString m_serverName;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace korvel
