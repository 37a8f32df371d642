#include "HostProcess.h"
#include "Minisign.h"
#include "TestHttpServer.h"
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Script that invokes an operation and answers {ok, value} or {ok: false, error}.
QString invoke(const QString& operation, const QString& args = QStringLiteral("{}")) {
    return QStringLiteral(
               "window.__KORVEL_HOST__.invoke('%1', %2)"
               ".then(value => ({ok: true, value}), e => ({ok: false, error: e.message}))")
        .arg(operation, args);
}

class HostBridgeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.start()) << host.output().toStdString(); }

    QJsonObject call(const QString& operation, const QString& args = QStringLiteral("{}")) {
        return host.eval(invoke(operation, args)).toObject();
    }

    QTemporaryDir home;
    HostProcess host{home.path()};
};

TEST_F(HostBridgeTest, GrantedOperationsAnswerAndOthersReject) {
    EXPECT_EQ(call("readAppVersion")[QLatin1String("value")].toString(), KORVEL_VERSION);
    EXPECT_EQ(call("getMachineUid")[QLatin1String("value")][QLatin1String("id")].toString().size(),
              36);

    // The host has these features, but the client does not call them, so window main may not.
    for (const char* refused : {"setWindowSize", "writeFile", "deleteLater", "invoke", "joinPath",
                                "pathExists", "downloadToFile", "confirmDialog", "exitHost"}) {
        const QJsonObject answer = call(refused, "{path: '/tmp'}");
        EXPECT_FALSE(answer["ok"].toBool()) << refused;
        EXPECT_EQ(answer["error"].toString(),
                  QStringLiteral("%1 is not allowed in window main").arg(refused));
    }
}

TEST_F(HostBridgeTest, BlankLinksGoToTheSystemHandlerAndPlainLinksNavigate) {
    host.eval("document.getElementById('blank-link').click(); 1");
    ASSERT_TRUE(waitUntil([this] { return !host.openedExternally().isEmpty(); }, 5000));
    EXPECT_EQ(host.openedExternally(), QStringList{"https://example.com/help"});
    EXPECT_EQ(host.eval("location.pathname").toString(), "/index.html");

    // Leaving the client's origin in the window is handed to the system as well.
    host.eval("document.getElementById('away-link').click(); 1");
    ASSERT_TRUE(waitUntil([this] { return host.openedExternally().size() == 2; }, 5000));
    EXPECT_EQ(host.openedExternally().last(), "https://example.com/away");
    EXPECT_EQ(host.eval("location.pathname").toString(), "/index.html");

    // Refused by the shell scope: neither opened nor loaded.
    host.eval("location.href = 'file:///etc/passwd'; 1");
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(host.openedExternally().size(), 2);
    EXPECT_EQ(
        call("openExternal", "{path: 'file:///etc/passwd'}")[QLatin1String("error")].toString(),
        "Opening file:///etc/passwd is not allowed.");

    host.eval("document.getElementById('plain-link').click(); 1");
    EXPECT_TRUE(waitUntil(
        [this] { return host.eval("location.pathname").toString() == "/second.html"; }, 5000));
    EXPECT_EQ(host.openedExternally().size(), 2);
    EXPECT_TRUE(waitUntil([this] { return host.eval("!!window.__KORVEL_HOST__").toBool(); }, 5000));
}

TEST_F(HostBridgeTest, FramesPopupsAndDevicePermissionsGetNothing) {
    TestHttpServer web;
    web.set("/frame.html", {200,
                            "<script>parent.postMessage({frame: location.origin, bridge: "
                            "typeof window.__KORVEL_HOST__, transport: typeof qt !== "
                            "'undefined'}, '*')</script>",
                            "text/html"});
    const QJsonObject framed = host.eval(QStringLiteral(R"(new Promise(resolve => {
            const seen = [];
            addEventListener('message', e => { seen.push(e.data); if (seen.length == 2) resolve(seen); });
            for (const src of ['/frame.html', '%1']) {
                const f = document.createElement('iframe'); f.src = src; document.body.append(f);
            }
        }).then(seen => ({seen})))")
                                             .arg(web.url("/frame.html")))
                                   .toObject();
    const QJsonArray seen = framed["seen"].toArray();
    ASSERT_EQ(seen.size(), 2) << host.output().toStdString();
    for (const QJsonValue& frame : seen) {
        EXPECT_EQ(frame[QLatin1String("bridge")].toString(), "undefined")
            << frame[QLatin1String("frame")].toString().toStdString();
    }

    EXPECT_EQ(host.eval("window.open('https://example.com/popup') === null").toBool(), true);
    EXPECT_EQ(host.eval("Notification.requestPermission()").toString(), "denied");
    EXPECT_EQ(host.eval("new Promise(r => navigator.geolocation.getCurrentPosition("
                        "() => r('granted'), e => r(e.code)))")
                  .toInt(),
              1);
    EXPECT_EQ(host.eval("navigator.mediaDevices.getUserMedia({video: true, audio: true})"
                        ".then(() => 'granted', e => e.name)")
                  .toString(),
              "NotAllowedError");
    EXPECT_TRUE(host.openedExternally().isEmpty());
}

// The web engine's own confirm: a native question that answers with a boolean, never a
// promise (which any `if` would take for yes).
TEST_F(HostBridgeTest, ConfirmIsTheEnginesOwnNativeQuestion) {
    struct Case {
        const char* key;
        bool answer;
    };
    for (const Case c : {Case{"Return", true}, Case{"Escape", false}}) {
        host.eval("window.__answer = undefined; setTimeout(() => { window.__answer = "
                  "window.confirm('Delete the invoice?'); }); 1");
        QString dialog;
        ASSERT_TRUE(waitUntil(
            [&] {
                dialog = runTool("xdotool", {"search", "--onlyvisible", "--name", "Confirm"});
                return !dialog.isEmpty();
            },
            5000));
        // The page waits inside confirm() until the question is answered, so nothing is asked
        // of it before the dialog has gone; a key sent before the dialog takes input is resent.
        ASSERT_TRUE(waitUntil(
            [&] {
                const QString open =
                    runTool("xdotool", {"search", "--onlyvisible", "--name", "Confirm"});
                if (open.isEmpty()) {
                    return true;
                }
                runTool("xdotool", {"key", "--window", open.section('\n', 0, 0), c.key});
                return false;
            },
            10000))
            << c.key;
        ASSERT_EQ(host.eval("typeof window.__answer").toString(), "boolean") << c.key;
        EXPECT_EQ(host.eval("window.__answer").toBool(), c.answer) << c.key;
    }
}

} // namespace
