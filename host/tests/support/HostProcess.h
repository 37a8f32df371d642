#pragma once

#include "CdpClient.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

/// The fixture host started for real on the test's X display, with a home folder of its
/// own, remote debugging on a free port and a recording `xdg-open` first on its PATH.
class HostProcess {
public:
    /// `executable` defaults to the fixture host of this build.
    explicit HostProcess(const QString& home, const QString& executable = {});
    ~HostProcess();

    /// Starts the program and waits until `readyExpression` holds in its page on the client
    /// origin (by default: the page has loaded and has its bridge).
    bool start(const QString& readyExpression = QStringLiteral(
                   "document.readyState === 'complete' && !!window.__KORVEL_HOST__"));
    qint64 pid() const { return m_process.processId(); }
    /// Launches the same program once more with the same environment; answers its exit code.
    int launchAgain();

    /// Runs script in the page and answers `result.value`, or the error text under "error".
    QJsonValue eval(const QString& expression);
    /// Like eval, as if the user had just clicked (what popups and similar need).
    QJsonValue evalAsUser(const QString& expression);
    /// Like eval, for script that settles a promise.
    QJsonObject evalResult(const QString& expression);

    bool waitForExit(int timeoutMs);
    int exitCode() const { return m_process.exitCode(); }
    QString output();
    /// Addresses the recording xdg-open was asked to open.
    QStringList openedExternally() const;
    /// The X window id of the main window, or empty.
    QString windowId() const;
    bool windowVisible() const;
    /// The X window of the tray icon, as embedded in the notification area, or empty.
    QString trayIconId() const;
    /// Every visible window of the host: main window, tray icon, open menus.
    QStringList visibleWindows() const;
    QString home() const { return m_home; }

private:
    static QJsonValue valueOf(const QJsonObject& result);
    QProcessEnvironment environment() const;
    bool attachToPage(const QString& readyExpression);

    QString m_home;
    QString m_executable;
    quint16 m_debugPort = 0;
    QProcess m_process;
    QByteArray m_output;
    std::unique_ptr<CdpClient> m_cdp;
};

/// Runs an X utility (xdotool, ...) and answers its standard output.
QString runTool(const QString& program, const QStringList& arguments);
