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
    // Names only: what an export needs to choose a free name, nothing to survey the disk with.
    EXPECT_EQ(entries,
              QJsonArray({QJsonObject{{"name", "2025"}}, QJsonObject{{"name", "racun.xml"}}}));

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

TEST_F(HostBridgeTest, OnlyTheUsersClicksAndOpenExternalReachTheSystemHandler) {
    // A real click of the user on links that leave the client.
    for (const char* link : {"blank-link", "away-link", "mail-link"}) {
        clickElement(link);
    }
    ASSERT_TRUE(waitUntil([this] { return host.openedExternally().size() == 3; }, 5000))
        << host.openedExternally().join(' ').toStdString();
    EXPECT_EQ(host.openedExternally(),
              (QStringList{"https://example.com/help", "https://example.com/away",
                           "mailto:podpora@korvel.example"}));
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
    EXPECT_EQ(host.openedExternally().size(), 3) << host.openedExternally().join(' ').toStdString();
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
    ASSERT_TRUE(waitUntil([this] { return host.openedExternally().size() == 4; }, 5000));
    EXPECT_EQ(host.openedExternally().last(), "tel:+386%201%20600%2000%2000");

    // A link within the client still navigates in the window, and the bridge comes along.
    clickElement("plain-link");
    EXPECT_TRUE(waitUntil(
        [this] { return host.eval("location.pathname").toString() == "/second.html"; }, 5000));
    EXPECT_EQ(host.openedExternally().size(), 4);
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

TEST_F(HostBridgeTest, DownloadWritesANewFileFromTheServiceAndReportsProgress) {
    // The fixture host's service is on the test feed's port.
    TestHttpServer service(KORVEL_TEST_FEED_PORT);
    ASSERT_TRUE(service.isListening()) << "port " << KORVEL_TEST_FEED_PORT << " is taken";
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
}

// The page is the attacker: whatever it asks, it can only add files of the product's kinds to
// real folders, fetched with a plain GET from the service.
TEST_F(HostBridgeTest, DownloadsCannotOverwriteReachDevicesOrCallOtherAddresses) {
    TestHttpServer service(KORVEL_TEST_FEED_PORT);
    ASSERT_TRUE(service.isListening()) << "port " << KORVEL_TEST_FEED_PORT << " is taken";
    TestHttpServer elsewhere;
    for (TestHttpServer* server : {&service, &elsewhere}) {
        server->set("/export/a.xml", {200, "<Invoice/>", "application/xml"});
    }
    service.set("/export/away.xml",
                {302, {}, "text/plain", elsewhere.url("/export/a.xml").toUtf8()});
    service.set("/export/broken.xml", {500, QByteArray(100000, 'x'), "text/plain"});

    const QString folder = home.filePath("izvoz");
    QDir(home.path()).mkpath("izvoz");
    QDir(home.path()).mkpath("drugam");
    QFile existing(home.filePath("izvoz/racun.xml"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the accountant's file");
    existing.close();
    ASSERT_TRUE(QFile::link(home.filePath("drugam"), home.filePath("izvoz/link")));
    const QString good = service.url("/export/a.xml");

    struct Case {
        QString args;
        QString error;
    };
    const Case cases[] = {
        {QStringLiteral("url: '%1', filePath: '%2/racun.xml'").arg(good, folder),
         QStringLiteral("Cannot write %1/racun.xml: a file of that name exists").arg(folder)},
        {QStringLiteral("url: '%1', filePath: '%2/link/a.xml'").arg(good, folder),
         QStringLiteral("Cannot write %1/link/a.xml: the folder is reached through a link")
             .arg(folder)},
        {QStringLiteral("url: '%1', filePath: '%2/gone/a.xml'").arg(good, folder),
         QStringLiteral("Cannot write %1/gone/a.xml: the folder does not exist").arg(folder)},
        {QStringLiteral("url: '%1', filePath: '%2/run.sh'").arg(good, folder),
         "Only xml, pdf, zip files can be written."},
        {QStringLiteral("url: '%1', filePath: '%2/.bashrc'").arg(good, home.path()),
         "Only xml, pdf, zip files can be written."},
        {QStringLiteral("url: '%1', filePath: '%2/NUL.xml'").arg(good, folder),
         "Device paths are not allowed."},
        {QStringLiteral("url: '%1', filePath: '\\\\\\\\.\\\\C:\\\\a.xml'").arg(good),
         "Device paths are not allowed."},
        {QStringLiteral("url: '%1', filePath: '%2/a.xml', headers: {Authorization: 'Bearer x'}")
             .arg(good, folder),
         "Download headers are not allowed."},
        {QStringLiteral("url: '%1', filePath: '%2/a.xml', body: '{}'").arg(good, folder),
         "Only GET downloads are allowed."},
        {QStringLiteral("url: '%1', filePath: '%2/a.xml'")
             .arg(elsewhere.url("/export/a.xml"), folder),
         QStringLiteral("Downloading from %1 is not allowed.").arg(elsewhere.url("/export/a.xml"))},
        {QStringLiteral("url: 'https://korvel.example/a.xml', filePath: '%1/a.xml'").arg(folder),
         "Downloading from https://korvel.example/a.xml is not allowed."},
        {QStringLiteral("url: '%1', filePath: '%2/a.xml'")
             .arg(service.url("/export/away.xml"), folder),
         QStringLiteral("redirect not allowed: %1").arg(elsewhere.url("/export/a.xml"))},
        {QStringLiteral("url: '%1', filePath: '%2/a.xml'")
             .arg(service.url("/export/broken.xml"), folder),
         QStringLiteral("HTTP 500 from %1").arg(service.url("/export/broken.xml"))},
    };
    for (const Case& c : cases) {
        const QJsonObject answer = call("downloadToFile", "{id: 1, " + c.args + "}");
        EXPECT_EQ(answer["error"].toString(), c.error) << c.args.toStdString();
    }
    // Nothing was written, nothing half-written was left, and no other address was called.
    QFile kept(home.filePath("izvoz/racun.xml"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the accountant's file");
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"link", "racun.xml"}));
    EXPECT_TRUE(QDir(home.filePath("drugam")).isEmpty());
    EXPECT_EQ(elsewhere.hits("/export/a.xml"), 0);
}

} // namespace
