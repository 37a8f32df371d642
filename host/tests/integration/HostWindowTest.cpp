/*
 * Checks the host's main window from outside, through X11 tools called with runTool, and checks
 * the page through HostProcess::eval. Each test starts a fresh host in its own temporary home in
 * SetUp. The helpers closeWindow and clickTrayIcon imitate the window manager's close request and
 * pointer clicks on the tray icon. Together the tests cover the start page and window size, hiding
 * on close while the page stays alive, handing a second launch over to the running host through
 * its runtime socket, and quitting from the tray menu.
 */
#include "HostProcess.h"
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HostWindowTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.start()) << host.output().toStdString(); }

    // Sends the close request with the helper program named at build time, then waits up to 5 s
    // until the window is no longer viewable. The callers rely on the window being hidden when
    // this returns.
    void closeWindow() {
        runTool(QStringLiteral(KORVEL_SEND_CLOSE_REQUEST), {host.windowId()});
        ASSERT_TRUE(waitUntil([this] { return !host.windowVisible(); }, 5000));
    }

    // button is the X button number as text: "1" for left and "3" for right. The click lands 8
    // pixels right of and below the icon window's corner, which is inside even a small icon.
    void clickTrayIcon(const QString& button) {
        const QString tray = host.trayIconId();
        ASSERT_FALSE(tray.isEmpty());
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--window"), tray, QStringLiteral("8"),
                 QStringLiteral("8"), QStringLiteral("click"), button});
    }

    QTemporaryDir home;
    HostProcess host{home.path()};
};

TEST_F(HostWindowTest, ShowsTheEmbeddedClientOnItsOwnSecureOrigin) {
    EXPECT_TRUE(host.windowVisible());
    EXPECT_EQ(host.eval("location.href").toString(), "korvel://app/index.html");
    EXPECT_EQ(host.eval("document.body.dataset.ready").toString(), "yes");
    EXPECT_EQ(host.eval("isSecureContext").toBool(), true);
    EXPECT_EQ(runTool("xdotool", {"getwindowname", host.windowId()}), "Korvel Application");
    const QString geometry = runTool("xdotool", {"getwindowgeometry", host.windowId()});
    // xdotool prints the size as width x height, so the window must have opened at 1706 by 1000
    // pixels.
    EXPECT_TRUE(geometry.contains("1706x1000")) << geometry.toStdString();

    // The log is under HOME/.local/share because the host runs with XDG_DATA_HOME removed. Its
    // start line must name the version compiled into the test.
    QFile log(home.filePath(".local/share/com.Silvanor.korvel.morva/logs/Korvel.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("][korvel][INFO] Korvel " KORVEL_VERSION " starting"));
}

TEST_F(HostWindowTest, CloseHidesAndTheTrayBringsBackTheSamePage) {
    // Leaves three marks that survive only if the page is not reloaded: a typed field value, a
    // scroll offset of 700 and a random number on window.
    host.eval("document.getElementById('state').value = 'signed in as ana';"
              "window.scrollTo(0, 700); window.__pageId = Math.random(); 1");
    const double pageId = host.eval("window.__pageId").toDouble();
    closeWindow();
    EXPECT_TRUE(host.output().isEmpty() || !host.output().contains("Failed to hide window"));
    // Waits 500 ms for an exit that must not come; true here would mean that closing the window
    // ended the host.
    EXPECT_FALSE(host.waitForExit(500)) << "closing the window must not end the host";

    // Tries up to five left clicks, each followed by up to one second of waiting, because one
    // click is not always enough to show the window.
    for (int attempt = 0; attempt < 5 && !host.windowVisible(); ++attempt) {
        clickTrayIcon("1");
        waitUntil([this] { return host.windowVisible(); }, 1000);
    }
    ASSERT_TRUE(host.windowVisible());
    // The same random id, field text and scroll offset show that the tray brought back the page
    // that was already there.
    EXPECT_EQ(host.eval("window.__pageId").toDouble(), pageId);
    EXPECT_EQ(host.eval("document.getElementById('state').value").toString(), "signed in as ana");
    EXPECT_EQ(host.eval("window.scrollY").toInt(), 700);
}

TEST_F(HostWindowTest, ASecondLaunchShowsTheRunningWindowAndEnds) {
    closeWindow();
    // The second copy must exit with 0 after handing over. The first host's window must then
    // appear and take the focus, and the first host must keep running.
    EXPECT_EQ(host.launchAgain(), 0);
    EXPECT_TRUE(waitUntil([this] { return host.windowVisible(); }, 5000));
    EXPECT_FALSE(host.waitForExit(500));
    EXPECT_EQ(runTool("xdotool", {"getwindowfocus"}), host.windowId());
}

TEST_F(HostWindowTest, KeepsItsLockAndSocketWhereOnlyTheUserCanReachThem) {
    // The runtime directory is home/run, made owner-only by HostProcess. Exactly two entries are
    // expected there, a lock and a socket, and the checks below expect the lock first.
    const QDir runtime(home.filePath("run"));
    const QStringList kept =
        runtime.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    ASSERT_EQ(kept.size(), 2) << kept.join(' ').toStdString();
    EXPECT_TRUE(kept[0].startsWith("com.Silvanor.korvel.morva-") && kept[0].endsWith(".lock"));
    EXPECT_TRUE(kept[1].startsWith("com.Silvanor.korvel.morva-") && kept[1].endsWith(".socket"));
    // Not in the temporary folder, which every local user can write to.
    EXPECT_EQ(QDir(home.filePath("tmp")).entryList({"*korvel*"}, QDir::AllEntries | QDir::System),
              QStringList());
    // The socket is how a second launch is told: it must still find the running host.
    closeWindow();
    EXPECT_EQ(host.launchAgain(), 0);
    EXPECT_TRUE(waitUntil([this] { return host.windowVisible(); }, 5000));
}

TEST_F(HostWindowTest, TrayMenuQuitEndsTheHost) {
    closeWindow();
    const QString icon = host.trayIconId();
    // With the main window hidden, the menu is the other visible window. A click that lands
    // while the icon is still being set up is lost, so it is repeated.
    QString menu;
    // Up to ten right clicks, each followed by up to two seconds of waiting for a visible window
    // of the host's class other than the icon; the first such window is taken as the menu.
    for (int attempt = 0; attempt < 10 && menu.isEmpty(); ++attempt) {
        clickTrayIcon("3");
        waitUntil(
            [&] {
                QStringList windows = host.visibleWindows();
                windows.removeAll(icon);
                menu = windows.value(0);
                return !menu.isEmpty();
            },
            2000);
    }
    ASSERT_FALSE(menu.isEmpty());
    EXPECT_FALSE(host.windowVisible()) << "a right click opens the menu only";
    // The click goes to half the menu's width and three quarters of its height. For example, a
    // 120x60 menu gives the point 60,45, in the lower half where the second item is.
    const QString geometry = runTool("xdotool", {"getwindowgeometry", menu});
    const QRegularExpressionMatch size = QRegularExpression("(\\d+)x(\\d+)").match(geometry);
    ASSERT_TRUE(size.hasMatch()) << geometry.toStdString();
    // "Quit" is the lower of the two items.
    runTool("xdotool",
            {"mousemove", "--window", menu, QString::number(size.captured(1).toInt() / 2),
             QString::number(size.captured(2).toInt() * 3 / 4), "click", "1"});
    // Quit must end the host with code 0 within 10 s and print its quitting line.
    ASSERT_TRUE(host.waitForExit(10000));
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_TRUE(host.output().contains("Quitting application...\n"));
}

} // namespace
