/*
 * Runs the host under test as a child process in a temporary home and gives tests ways to reach
 * it. The constructor creates home/bin, run and tmp, and places a recording xdg-open script in
 * bin; environment puts bin first on PATH, so external opens are appended to home/opened.txt.
 * start picks a free debugging port and launches the host. attachToPage then finds the client page
 * through the DevTools page list and connects a CdpClient, which eval, evalAsUser and evalResult
 * need. The window, tray and visibility checks call xdotool and xwininfo through runTool.
 */
#include "HostProcess.h"

#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>

namespace {

// Port 0 lets the system pick a free port. The probe closes when it goes out of scope, so the port
// is only likely to still be free when the host binds it.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Appends its first argument as one line to $HOME/opened.txt, which openedExternally reads back.
const char* kRecorder = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$HOME/opened.txt\"\n";

} // namespace

// Waits up to 10 s and answers the program's standard output, trimmed; standard error is not read.
QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

HostProcess::HostProcess(const QString& home, const QString& executable)
    : m_home(home),
      m_executable(executable.isEmpty() ? QStringLiteral(KORVEL_FIXTURE_HOST) : executable) {
    QDir(m_home).mkpath(QStringLiteral("bin"));
    QDir(m_home).mkpath(QStringLiteral("run"));
    QDir(m_home).mkpath(QStringLiteral("tmp"));
    // run becomes owner-only because environment points XDG_RUNTIME_DIR at it.
    QFile::setPermissions(m_home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile recorder(m_home + QStringLiteral("/bin/xdg-open"));
    recorder.open(QIODevice::WriteOnly);
    recorder.write(kRecorder);
    recorder.close();
    recorder.setPermissions(recorder.permissions() | QFileDevice::ExeOwner);
}

HostProcess::~HostProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QProcessEnvironment HostProcess::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME, the runtime directory and the temporary directory all point into the fixture home, and
    // home/bin comes first on PATH so that xdg-open finds the recorder.
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/run"));
    env.insert(QStringLiteral("TMPDIR"), m_home + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("PATH"),
               m_home + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // Without a camera or microphone the page would never reach the permission request.
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
               QStringLiteral("--use-fake-device-for-media-stream"));
    // Exposes DevTools on localhost at m_debugPort, so start must choose the port before it builds
    // the environment.
    env.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
               QStringLiteral("127.0.0.1:%1").arg(m_debugPort));
    // With these removed, the host's paths derive from HOME, and no session bus address, desktop
    // name or browser setting is inherited from the test's own environment.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                             "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "BROWSER"}) {
        env.remove(QString::fromLatin1(name));
    }
    return env;
}

bool HostProcess::start(const QString& readyExpression) {
    m_debugPort = freePort();
    m_process.setProcessEnvironment(environment());
    // Merges standard output and standard error, so output() holds both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(m_executable, {});
    return m_process.waitForStarted(10000) && attachToPage(readyExpression);
}

int HostProcess::launchAgain() {
    QProcess second;
    QProcessEnvironment env = environment();
    // The second copy has the same home and runtime directory, so it can reach the running host.
    // Without the debugging setting it does not try to take the same port. After 20 s it is killed
    // and -1 is returned.
    env.remove(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"));
    second.setProcessEnvironment(env);
    second.start(m_executable, {QStringLiteral("--from-test")});
    if (!second.waitForFinished(20000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    return second.exitCode();
}

bool HostProcess::attachToPage(const QString& readyExpression) {
    QUrl socketUrl;
    const bool found = waitUntil(
        [&] {
            // If the host has already exited, the wait ends at once. socketUrl stays empty, so
            // attaching fails.
            if (m_process.state() == QProcess::NotRunning) {
                return true;
            }
            // A fresh manager each time: one that met a refused port keeps failing on it.
            QNetworkAccessManager network;
            QNetworkReply* reply = network.get(QNetworkRequest(
                QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(m_debugPort))));
            waitUntil([reply] { return reply->isFinished(); }, 2000);
            const QJsonArray pages = QJsonDocument::fromJson(reply->readAll()).array();
            reply->deleteLater();
            // The first listed page whose address is under the client's own scheme is the one the
            // tests drive.
            for (const QJsonValue& page : pages) {
                if (page[QLatin1String("url")].toString().startsWith(
                        QLatin1String("korvel://app/"))) {
                    socketUrl = QUrl(page[QLatin1String("webSocketDebuggerUrl")].toString());
                    return true;
                }
            }
            return false;
        },
        30000);
    if (!found || socketUrl.isEmpty()) {
        return false;
    }
    m_cdp = std::make_unique<CdpClient>();
    // A connection is not enough: the wait goes on, for up to 15 s, until the document has loaded
    // and the bridge object exists.
    return m_cdp->connectTo(socketUrl) &&
           waitUntil(
               [this] {
                   return eval(QStringLiteral("document.readyState === 'complete' && "
                                              "!!window.__KORVEL_HOST__"))
                       .toBool();
               },
               15000);
}

QJsonObject HostProcess::evalResult(const QString& expression) {
    return m_cdp->evaluate(expression);
}

QJsonValue HostProcess::eval(const QString& expression) {
    return valueOf(m_cdp->evaluate(expression));
}

QJsonValue HostProcess::evalAsUser(const QString& expression) {
    return valueOf(m_cdp->evaluate(expression, 15000, true));
}

// A thrown script error becomes {error: description}, so tests get an object with the message.
// Otherwise the answer is the value the script returned.
QJsonValue HostProcess::valueOf(const QJsonObject& result) {
    if (result.contains(QLatin1String("exceptionDetails"))) {
        return QJsonObject{{QStringLiteral("error"),
                            result[QLatin1String("exceptionDetails")][QLatin1String("exception")]
                                  [QLatin1String("description")]
                                      .toString()}};
    }
    return result[QLatin1String("result")][QLatin1String("value")];
}

bool HostProcess::waitForExit(int timeoutMs) {
    // The event loop of an earlier wait may already have seen the process end.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

QString HostProcess::output() {
    // Output piles up in m_output because reading takes it from the process, so each call answers
    // everything printed since start.
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

QStringList HostProcess::openedExternally() const {
    QFile file(m_home + QStringLiteral("/opened.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // One entry per line the recorder wrote; empty lines are skipped. The list is empty if nothing
    // was opened yet.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString HostProcess::windowId() const {
    // Answers the first window of this process whose title matches exactly, or an empty string if
    // there is none.
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--pid"),
                    QString::number(m_process.processId()), QStringLiteral("--name"),
                    QStringLiteral("^Korvel Application$")})
        .section(QLatin1Char('\n'), 0, 0);
}

QStringList HostProcess::visibleWindows() const {
    // Matches by class name equal to the executable's file name, so a host run from a copied
    // executable is still found.
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--classname"),
                    QStringLiteral("^%1$").arg(QFileInfo(m_executable).fileName())})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Finds the panel window, lists its window tree and takes the hex id of the line that names the
// host's class. The id is returned in decimal, as xdotool prints ids: 0x1a0000b becomes 27262987.
QString HostProcess::trayIconId() const {
    // The icon is the window of ours that the notification area has taken in.
    const QString panel =
        runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--classname"),
                                            QStringLiteral("^panel$")})
            .section(QLatin1Char('\n'), 0, 0);
    const QString tree = runTool(QStringLiteral("xwininfo"),
                                 {QStringLiteral("-tree"), QStringLiteral("-id"), panel});
    const auto icon =
        QRegularExpression(
            QStringLiteral("(0x[0-9a-f]+) .*\\(\"%1\"").arg(QFileInfo(m_executable).fileName()))
            .match(tree);
    return icon.hasMatch() ? QString::number(icon.captured(1).toULongLong(nullptr, 16)) : QString();
}

bool HostProcess::windowVisible() const {
    // Returns false for an empty id. Otherwise the window counts as visible only when xwininfo
    // reports it as viewable.
    const QString id = windowId();
    return !id.isEmpty() && runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                                .contains(QLatin1String("Map State: IsViewable"));
}
