/*
 * Drives BridgeGateway through a helper that grants a chosen list of operations to window "w",
 * invokes them by id and turns the event loop until the settled signal for that id arrives. The
 * tests cover refused double registration, refusal of ungranted operations and bad arguments,
 * FilesBridge path rules, and TransfersBridge downloads from local TestHttpServer instances. The
 * download tests check progress arriving over a channel. They also check that every refused
 * request leaves the disk and the other server untouched.
 */
#include "BridgeGateway.h"
#include "FilesBridge.h"
#include "ShellBridge.h"
#include "TestHttpServer.h"
#include "TransfersBridge.h"
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvel {
namespace {

// Defaults to ok false, so an id that never settled reads as a failure with an empty value.
struct Answer {
    bool ok = false;
    QVariant value;
};

// A gateway for window "w" that grants `operations`, with its answers and progress collected.
class Gateway {
public:
    explicit Gateway(const QStringList& operations)
        : m_gateway(QStringLiteral("w"), grant(operations), [] { return true; }) {
        QObject::connect(&m_gateway, &BridgeGateway::settled,
                         [this](int id, bool ok, const QVariant& value) {
                             // Answers are keyed by invocation id, so call waits for its own
                             // answer even if others settle meanwhile.
                             m_answers.insert(id, {ok, value});
                         });
        QObject::connect(
            &m_gateway, &BridgeGateway::channelMessage,
            [this](int, const QString&, const QVariant& payload) { m_progress.append(payload); });
    }

    BridgeGateway& gateway() { return m_gateway; }
    const QVariantList& progress() const { return m_progress; }

    Answer call(const QString& operation, const QJsonObject& args,
                const QStringList& channels = {}) {
        // Ids start at 1 and only grow, so an answer from one call is never taken for another.
        const int id = ++m_lastId;
        m_gateway.invoke(id, operation, args, channels);
        // After 10 seconds without an answer, the failure is recorded and the default Answer is
        // returned.
        EXPECT_TRUE(waitUntil([&] { return m_answers.contains(id); }, 10000))
            << operation.toStdString();
        return m_answers.value(id);
    }

private:
    static PermissionSet grant(const QStringList& operations) {
        const QJsonObject json{{"window", "w"},
                               {"operations", QJsonArray::fromStringList(operations)}};
        // The grant goes through the same JSON parser as real permission files, window name
        // included.
        return PermissionSet::fromJson(QJsonDocument(json).toJson()).value();
    }

    BridgeGateway m_gateway;
    QHash<int, Answer> m_answers;
    QVariantList m_progress;
    int m_lastId = 0;
};

TEST(BridgeGateway, RefusesTwoFeaturesHandlingOneOperation) {
    Gateway w({"openExternal"});
    w.gateway().addFeature(new ShellBridge(&w.gateway()));
    // The second ShellBridge offers the same operations as the first, so it is refused with a
    // logic_error. The gateway keeps working afterwards.
    EXPECT_THROW(w.gateway().addFeature(new ShellBridge(&w.gateway())), std::logic_error);
    EXPECT_EQ(w.call("readAppVersion", {}).value.toString(),
              "readAppVersion is not allowed in window w");
}

TEST(BridgeGateway, AnswersOnlyGrantedOperationsThatAFeatureHandles) {
    Gateway w({"joinPath", "pathExists"});
    w.gateway().addFeature(new FilesBridge(&w.gateway()));
    const Answer joined = w.call("joinPath", {{"paths", QJsonArray{"/srv", "izvoz", "a.xml"}}});
    EXPECT_TRUE(joined.ok);
    EXPECT_EQ(joined.value.toString(), "/srv/izvoz/a.xml");
    // A wrongly typed argument is refused with a message naming the argument and its expected
    // type.
    EXPECT_EQ(w.call("pathExists", {{"path", 42}}).value.toString(),
              "argument 'path' must be a string");
    // Ungranted operations get the same refusal whether or not a registered feature handles them.
    for (const char* refused : {"readDirectory", "openExternal", "setWindowSize"}) {
        const Answer answer = w.call(refused, {});
        EXPECT_FALSE(answer.ok) << refused;
        EXPECT_EQ(answer.value.toString(),
                  QStringLiteral("%1 is not allowed in window w").arg(refused));
    }
}

TEST(FilesBridge, FileQueriesAcceptOnlyLocalPaths) {
    QTemporaryDir home;
    QDir(home.path()).mkpath("izvoz/2025");
    // Opening for writing is enough to create the empty file.
    QFile(home.filePath("izvoz/racun.xml")).open(QIODevice::WriteOnly);
    const QString folder = home.filePath("izvoz");
    Gateway w({"pathExists", "readDirectory"});
    w.gateway().addFeature(new FilesBridge(&w.gateway()));

    EXPECT_EQ(w.call("pathExists", {{"path", folder}}).value, true);
    // A file URL is taken as well as a plain path.
    EXPECT_EQ(w.call("pathExists", {{"path", "file://" + folder + "/racun.xml"}}).value, true);
    EXPECT_EQ(w.call("pathExists", {{"path", folder + "/none.xml"}}).value, false);
    // Names only: what an export needs to choose a free name, nothing to survey the disk with.
    const QVariantList entries =
        w.call("readDirectory", {{"path", "file://" + folder}}).value.toList();
    // Entries are maps holding only a name, in the order listed: the folder "2025" before
    // "racun.xml".
    EXPECT_EQ(entries, (QVariantList{QVariantMap{{"name", "2025"}},
                                     QVariantMap{{"name", "racun.xml"}}}));

    for (const char* operation : {"pathExists", "readDirectory"}) {
        EXPECT_EQ(w.call(operation, {{"path", "https://korvel.example/x"}}).value.toString(),
                  "Must be a file URL.");
        // A path with ".." is refused even when it names a real folder.
        EXPECT_EQ(w.call(operation, {{"path", folder + "/../../etc"}}).value.toString(),
                  "Path traversal is not allowed.");
    }
}

// Downloads of the page, allowed only from the service (`service`'s origin).
class Downloads {
public:
    explicit Downloads(const TestHttpServer& service)
        : m_gateway({"downloadToFile"}) {
        // The allowed origin is the service URL with its path removed, so any path on that server
        // may be fetched, but not another port.
        m_gateway.gateway().addFeature(new TransfersBridge(
            &m_network, AddressPolicy(true, {QUrl(service.url("/")).adjusted(QUrl::RemovePath)}),
            &m_gateway.gateway()));
    }
    Gateway& gateway() { return m_gateway; }

private:
    // Declared before the gateway, the network manager outlives the TransfersBridge that uses it,
    // since members are destroyed in reverse order.
    QNetworkAccessManager m_network;
    Gateway m_gateway;
};

TEST(TransfersBridge, DownloadWritesANewFileFromTheServiceAndReportsProgress) {
    QTemporaryDir home;
    TestHttpServer service;
    QByteArray invoice;
    // Numbers are appended until the body reaches at least 300000 bytes, making the file big
    // enough for progress reports to track.
    for (int i = 0; invoice.size() < 300000; ++i) {
        invoice += QByteArray::number(i) + ',';
    }
    service.set("/export/racun.xml", {200, invoice, "application/xml"});
    QDir(home.path()).mkpath("izvoz");
    const QString target = home.filePath("izvoz/racun.xml");
    Downloads downloads(service);
    Gateway& w = downloads.gateway();

    // Naming the "onProgress" channel is what lets progress messages reach the collected list.
    const Answer answer = w.call("downloadToFile",
                                 {{"id", 7},
                                  {"url", service.url("/export/racun.xml")},
                                  {"filePath", target},
                                  {"headers", QJsonObject{}}},
                                 {"onProgress"});
    ASSERT_TRUE(answer.ok) << answer.value.toString().toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), invoice);
    ASSERT_FALSE(w.progress().isEmpty());
    const QVariantMap last = w.progress().last().toMap();
    EXPECT_EQ(last.value("id").toInt(), 7);
    // The final report counts every byte and agrees with the total, both equal to the body size.
    EXPECT_EQ(last.value("progress").toLongLong(), invoice.size());
    EXPECT_EQ(last.value("total").toLongLong(), invoice.size());
}

// Whatever the page asks, it can only add files of the product's kinds to real folders,
// fetched with a plain GET from the service.
TEST(TransfersBridge, DownloadsCannotOverwriteReachDevicesOrCallOtherAddresses) {
    QTemporaryDir home;
    TestHttpServer service;
    TestHttpServer elsewhere;
    // Both servers serve the same file, so the refusal of the other server is about its address,
    // not about missing content.
    for (TestHttpServer* server : {&service, &elsewhere}) {
        server->set("/export/a.xml", {200, "<Invoice/>", "application/xml"});
    }
    // A 302 to the other server checks that redirects are refused rather than followed.
    service.set("/export/away.xml",
                {302, {}, "text/plain", elsewhere.url("/export/a.xml").toUtf8()});
    // A large error body checks that a failed download leaves no partial file behind.
    service.set("/export/broken.xml", {500, QByteArray(100000, 'x'), "text/plain"});

    const QString folder = home.filePath("izvoz");
    QDir(home.path()).mkpath("izvoz");
    QDir(home.path()).mkpath("drugam");
    QFile existing(home.filePath("izvoz/racun.xml"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the accountant's file");
    existing.close();
    // izvoz/link points at drugam, which must stay empty if writes through links are refused.
    ASSERT_TRUE(QFile::link(home.filePath("drugam"), home.filePath("izvoz/link")));
    const QString good = service.url("/export/a.xml");
    Downloads downloads(service);

    struct Case {
        QJsonObject args;
        QString error;
    };
    const Case cases[] = {
        {{{"url", good}, {"filePath", folder + "/racun.xml"}},
         QStringLiteral("Cannot write %1/racun.xml: a file of that name exists").arg(folder)},
        {{{"url", good}, {"filePath", folder + "/link/a.xml"}},
         QStringLiteral("Cannot write %1/link/a.xml: the folder is reached through a link")
             .arg(folder)},
        {{{"url", good}, {"filePath", folder + "/gone/a.xml"}},
         QStringLiteral("Cannot write %1/gone/a.xml: the folder does not exist").arg(folder)},
        {{{"url", good}, {"filePath", folder + "/run.sh"}},
         "Only xml, pdf, zip files can be written."},
        {{{"url", good}, {"filePath", home.path() + "/.bashrc"}},
         "Only xml, pdf, zip files can be written."},
        {{{"url", good}, {"filePath", folder + "/NUL.xml"}}, "Device paths are not allowed."},
        {{{"url", good}, {"filePath", "\\\\.\\C:\\a.xml"}}, "Device paths are not allowed."},
        {{{"url", good},
          {"filePath", folder + "/a.xml"},
          {"headers", QJsonObject{{"Authorization", "Bearer x"}}}},
         "Download headers are not allowed."},
        {{{"url", good}, {"filePath", folder + "/a.xml"}, {"body", "{}"}},
         "Only GET downloads are allowed."},
        {{{"url", elsewhere.url("/export/a.xml")}, {"filePath", folder + "/a.xml"}},
         QStringLiteral("Downloading from %1 is not allowed.").arg(elsewhere.url("/export/a.xml"))},
        {{{"url", "https://korvel.example/a.xml"}, {"filePath", folder + "/a.xml"}},
         "Downloading from https://korvel.example/a.xml is not allowed."},
        {{{"url", service.url("/export/away.xml")}, {"filePath", folder + "/a.xml"}},
         QStringLiteral("redirect not allowed: %1").arg(elsewhere.url("/export/a.xml"))},
        {{{"url", service.url("/export/broken.xml")}, {"filePath", folder + "/a.xml"}},
         QStringLiteral("HTTP 500 from %1").arg(service.url("/export/broken.xml"))},
    };
    for (const Case& c : cases) {
        QJsonObject args = c.args;
        // Every case shares id 1. Each call waits for its answer before the next begins.
        args.insert("id", 1);
        const Answer answer = downloads.gateway().call("downloadToFile", args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value.toString(), c.error)
            << QJsonDocument(c.args).toJson(QJsonDocument::Compact).toStdString();
    }
    // Nothing was written, nothing half-written was left, and no other address was called.
    QFile kept(home.filePath("izvoz/racun.xml"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the accountant's file");
    // Only the two entries made above remain, so no new, temporary or hidden file was left.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"link", "racun.xml"}));
    EXPECT_TRUE(QDir(home.filePath("drugam")).isEmpty());
    // Zero hits show that neither the direct URL nor the redirect ever reached the other server.
    EXPECT_EQ(elsewhere.hits("/export/a.xml"), 0);
}

} // namespace
} // namespace korvel
