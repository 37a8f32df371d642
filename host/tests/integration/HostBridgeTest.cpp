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
    EXPECT_EQ(call("readAppVersion")[QLatin1String("value")].toString(), "1.9.4");
    EXPECT_EQ(call("getMachineUid")[QLatin1String("value")][QLatin1String("id")].toString().size(),
              36);
    EXPECT_EQ(
        call("joinPath", "{paths: ['/srv', 'izvoz', 'a.xml']}")[QLatin1String("value")].toString(),
        "/srv/izvoz/a.xml");

    for (const char* refused : {"setWindowSize", "writeFile", "deleteLater", "invoke"}) {
        const QJsonObject answer = call(refused, "{width: 10}");
        EXPECT_FALSE(answer["ok"].toBool()) << refused;
        EXPECT_EQ(answer["error"].toString(),
                  QStringLiteral("%1 is not allowed in window main").arg(refused));
    }
    EXPECT_EQ(call("pathExists", "{path: 42}")[QLatin1String("error")].toString(),
              "argument 'path' must be a string");
}

TEST_F(HostBridgeTest, FileQueriesAcceptOnlyLocalPaths) {
    QDir(home.path()).mkpath("izvoz/2025");
    QFile(home.filePath("izvoz/racun.xml")).open(QIODevice::WriteOnly);
    const QString folder = home.filePath("izvoz");

    EXPECT_EQ(
        call("pathExists", QStringLiteral("{path: '%1'}").arg(folder))[QLatin1String("value")],
        true);
    EXPECT_EQ(
        call("pathExists",
             QStringLiteral("{path: 'file://%1/racun.xml'}").arg(folder))[QLatin1String("value")],
        true);
    EXPECT_EQ(call("pathExists",
                   QStringLiteral("{path: '%1/none.xml'}").arg(folder))[QLatin1String("value")],
              false);
    const QJsonArray entries =
        call("readDirectory",
             QStringLiteral("{path: 'file://%1'}").arg(folder))[QLatin1String("value")]
            .toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0][QLatin1String("name")].toString(), "2025");
    EXPECT_EQ(entries[0][QLatin1String("isDirectory")].toBool(), true);
    EXPECT_EQ(entries[1][QLatin1String("name")].toString(), "racun.xml");

    for (const char* operation : {"pathExists", "readDirectory"}) {
        EXPECT_EQ(call(operation, "{path: 'https://korvel.example/x'}")[QLatin1String("error")]
                      .toString(),
                  "Must be a file URL.");
        EXPECT_EQ(call(operation,
                       QStringLiteral("{path: '%1/../../etc'}").arg(folder))[QLatin1String("error")]
                      .toString(),
                  "Path traversal is not allowed.");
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

TEST_F(HostBridgeTest, ConfirmIsANativeDialogThatAnswersAsynchronously) {
    struct Case {
        const char* key;
        bool answer;
    };
    for (const Case c : {Case{"Return", true}, Case{"Escape", false}}) {
        host.eval("window.__answer = window.confirm('Delete the invoice?'); 1");
        QString dialog;
        ASSERT_TRUE(waitUntil(
            [&] {
                dialog = runTool("xdotool", {"search", "--onlyvisible", "--name", "^Korvel$"});
                return !dialog.isEmpty();
            },
            5000));
        runTool("xdotool", {"key", "--window", dialog.section('\n', 0, 0), c.key});
        EXPECT_EQ(host.eval("window.__answer").toBool(), c.answer) << c.key;
    }
}

TEST_F(HostBridgeTest, DownloadWritesTheFileAndReportsProgress) {
    TestHttpServer service;
    QByteArray invoice;
    for (int i = 0; invoice.size() < 300000; ++i) {
        invoice += QByteArray::number(i) + ',';
    }
    service.set("/export/racun.xml", {200, invoice, "application/xml"});
    const QString target = home.filePath("izvoz/racun.xml");
    QDir(home.path()).mkpath("izvoz");

    const QJsonObject answer = host.eval(QStringLiteral(R"((async () => {
            const events = [];
            await window.__KORVEL_HOST__.invoke('downloadToFile', {id: 7, url: '%1', filePath: '%2',
                headers: {}, onProgress: p => events.push(p)});
            return {events};
        })().catch(e => ({error: e.message})))")
                                             .arg(service.url("/export/racun.xml"), target))
                                   .toObject();
    ASSERT_FALSE(answer.contains("error")) << answer["error"].toString().toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), invoice);
    const QJsonArray events = answer["events"].toArray();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last()[QLatin1String("id")].toInt(), 7);
    EXPECT_EQ(events.last()[QLatin1String("progress")].toInteger(), invoice.size());
    EXPECT_EQ(events.last()[QLatin1String("total")].toInteger(), invoice.size());

    // Failures change nothing.
    const QString missingFolder = home.filePath("gone/racun.xml");
    EXPECT_TRUE(call("downloadToFile", QStringLiteral("{id: 1, url: '%1', filePath: '%2'}")
                                           .arg(service.url("/export/racun.xml"),
                                                missingFolder))[QLatin1String("error")]
                    .toString()
                    .startsWith("Cannot write"));
    EXPECT_FALSE(QFile::exists(missingFolder));
    const QString notThere = home.filePath("izvoz/none.xml");
    EXPECT_FALSE(
        call("downloadToFile", QStringLiteral("{id: 2, url: '%1', filePath: '%2'}")
                                   .arg(service.url("/missing"), notThere))[QLatin1String("ok")]
            .toBool());
    EXPECT_FALSE(QFile::exists(notThere));
    EXPECT_EQ(QDir(home.filePath("izvoz")).entryList(QDir::Files), QStringList{"racun.xml"});
}

} // namespace
