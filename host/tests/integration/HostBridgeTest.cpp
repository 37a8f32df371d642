#include "HostProcess.h"
#include "Minisign.h"
#include "NativeDialog.h"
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

    // Clicks the middle of an element with the pointer, as the user would.
    void clickElement(const char* id) {
        const QJsonArray point =
            host.eval(QStringLiteral("(() => { const r = document.getElementById('%1')"
                                     ".getBoundingClientRect(); return [Math.round(r.x + "
                                     "r.width / 2), Math.round(r.y + r.height / 2)]; })()")
                          .arg(QLatin1String(id)))
                .toArray();
        ASSERT_EQ(point.size(), 2) << id;
        runTool("xdotool",
                {"mousemove", "--window", host.windowId(), QString::number(point[0].toInt()),
                 QString::number(point[1].toInt()), "click", "1"});
    }

    QTemporaryDir home;
    HostProcess host{home.path()};
};

TEST_F(HostBridgeTest, GrantedOperationsAnswerAndOthersReject) {
    EXPECT_EQ(call("readAppVersion")[QLatin1String("value")].toString(), KORVEL_VERSION);
    EXPECT_EQ(call("getMachineUid")[QLatin1String("value")][QLatin1String("id")].toString().size(),
              36);

    // The host has these features, but the client does not call them, so window main may not.
    for (const char* refused : {"setWindowSize", "writeFile", "deleteLater", "invoke",
                                "normalizePath", "saveDialog", "confirmDialog", "exitHost"}) {
        const QJsonObject answer = call(refused, "{path: '/tmp'}");
        EXPECT_FALSE(answer["ok"].toBool()) << refused;
        EXPECT_EQ(answer["error"].toString(),
                  QStringLiteral("%1 is not allowed in window main").arg(refused));
    }
}

TEST_F(HostBridgeTest, OnlyTheUsersClicksAndOpenExternalReachTheSystemHandler) {
    // What reached the system's handler, each address once. On a loaded machine one pointer
    // click of xdotool now and then reached the handler twice; how often is not tested here,
    // only what may be opened at all.
    const auto opened = [this] {
        QStringList addresses = host.openedExternally();
        addresses.removeDuplicates();
        return addresses;
    };

    // A real click of the user on links that leave the client.
    for (const char* link : {"blank-link", "away-link", "mail-link"}) {
        clickElement(link);
    }
    const QStringList clicked{"https://example.com/help", "https://example.com/away",
                              "mailto:podpora@korvel.example"};
    ASSERT_TRUE(waitUntil([&] { return opened() == clicked; }, 5000))
        << host.openedExternally().join(' ').toStdString();
    EXPECT_EQ(host.eval("location.pathname").toString(), "/index.html");

    // A script alone opens nothing outside, whichever way it leaves the page.
    const char* scripted[] = {
        "document.getElementById('blank-link').click()",
        "document.getElementById('away-link').click()",
        "location.href = 'https://example.com/scripted'",
        "location.assign('mailto:someone@example.com?body=' + 'x'.repeat(100))",
        "location.href = 'tel:+38616000000'",
        "location.href = 'file:///etc/passwd'",
        "window.open('https://example.com/popup')",
    };
    for (const char* script : scripted) {
        host.eval(QStringLiteral("%1; 1").arg(QString::fromLatin1(script)));
    }
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(opened(), clicked) << host.openedExternally().join(' ').toStdString();
    EXPECT_EQ(host.eval("location.pathname").toString(), "/index.html");

    // Asking the host is the way, within the shell scope and its length.
    const QString longAddress = "https://example.com/" + QString(2100, 'a');
    struct Case {
        QString address;
        QString error; // empty: opened
    };
    const Case asked[] = {
        {"tel:+386 1 600 00 00", {}},
        {"file:///etc/passwd", "Opening file:///etc/passwd is not allowed."},
        {longAddress, "Opening " + longAddress.left(200) + "… is not allowed."},
    };
    for (const Case& c : asked) {
        const QJsonObject answer =
            call("openExternal", QStringLiteral("{path: '%1'}").arg(c.address));
        EXPECT_EQ(answer["error"].toString(), c.error) << c.address.left(40).toStdString();
    }
    const QStringList askedAndOpened = clicked + QStringList{"tel:+386%201%20600%2000%2000"};
    ASSERT_TRUE(waitUntil([&] { return opened() == askedAndOpened; }, 5000))
        << host.openedExternally().join(' ').toStdString();

    // A link within the client still navigates in the window, and the bridge comes along.
    clickElement("plain-link");
    EXPECT_TRUE(waitUntil(
        [this] { return host.eval("location.pathname").toString() == "/second.html"; }, 5000));
    EXPECT_EQ(opened(), askedAndOpened);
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

    // The engine blocks a popup the user did not ask for, and the host closes the one they did.
    EXPECT_EQ(host.eval("window.open('https://example.com/popup') === null").toBool(), true);
    EXPECT_TRUE(host.evalAsUser(QStringLiteral(R"((async () => {
            const popup = window.open('https://example.com/popup');
            for (let i = 0; !popup.closed && i < 50; i++) {
                await new Promise(r => setTimeout(r, 100));
            }
            return popup.closed;
        })())"))
                    .toBool());
    EXPECT_TRUE(host.output().contains("a new window was requested and denied"));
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
        // The page waits inside confirm() until the question is answered, so nothing is asked
        // of it before the dialog has gone.
        ASSERT_TRUE(nativeDialog::answer("Confirm", c.key)) << c.key;
        ASSERT_EQ(host.eval("typeof window.__answer").toString(), "boolean") << c.key;
        EXPECT_EQ(host.eval("window.__answer").toBool(), c.answer) << c.key;
    }
}

// The business-unit form's folder field: the picker answers the folder the user chose, and
// nothing when cancelled.
TEST_F(HostBridgeTest, FolderDialogAnswersTheChosenFolder) {
    QTemporaryDir exports;
    ASSERT_TRUE(QDir(exports.path()).mkpath(QStringLiteral("Izvoz")));
    const QString folder = QDir(exports.path()).filePath(QStringLiteral("Izvoz"));
    struct Case {
        QString typed;
        const char* key;
        QJsonValue answer;
    };
    for (const Case& c : {Case{folder, "Return", QJsonValue(folder)},
                          Case{QString(), "Escape", QJsonValue(QJsonValue::Null)}}) {
        host.eval(
            QStringLiteral("window.__folder = 'pending'; window.__KORVEL_HOST__"
                           ".invoke('openDialog', {directory: true, multiple: false, "
                           "title: 'Select folder'}).then(v => { window.__folder = v; }); 1"));
        ASSERT_TRUE(nativeDialog::answer("Select folder", c.key, c.typed)) << c.key;
        ASSERT_TRUE(
            waitUntil([&] { return host.eval("window.__folder !== 'pending'").toBool(); }, 5000));
        EXPECT_EQ(host.eval("window.__folder"), c.answer) << c.key;
    }
}

} // namespace
