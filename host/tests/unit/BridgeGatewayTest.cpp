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
        const int id = ++m_lastId;
        m_gateway.invoke(id, operation, args, channels);
        EXPECT_TRUE(waitUntil([&] { return m_answers.contains(id); }, 10000))
            << operation.toStdString();
        return m_answers.value(id);
    }

private:
    static PermissionSet grant(const QStringList& operations) {
        const QJsonObject json{{"window", "w"},
                               {"operations", QJsonArray::fromStringList(operations)}};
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
    EXPECT_EQ(w.call("pathExists", {{"path", 42}}).value.toString(),
              "argument 'path' must be a string");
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
    QFile(home.filePath("izvoz/racun.xml")).open(QIODevice::WriteOnly);
    const QString folder = home.filePath("izvoz");
    Gateway w({"pathExists", "readDirectory"});
    w.gateway().addFeature(new FilesBridge(&w.gateway()));

    EXPECT_EQ(w.call("pathExists", {{"path", folder}}).value, true);
    EXPECT_EQ(w.call("pathExists", {{"path", "file://" + folder + "/racun.xml"}}).value, true);
    EXPECT_EQ(w.call("pathExists", {{"path", folder + "/none.xml"}}).value, false);
    const QVariantList entries =
        w.call("readDirectory", {{"path", "file://" + folder}}).value.toList();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toMap().value("name").toString(), "2025");
    EXPECT_EQ(entries[0].toMap().value("isDirectory").toBool(), true);
    EXPECT_EQ(entries[1].toMap().value("name").toString(), "racun.xml");

    for (const char* operation : {"pathExists", "readDirectory"}) {
        EXPECT_EQ(w.call(operation, {{"path", "https://korvel.example/x"}}).value.toString(),
                  "Must be a file URL.");
        EXPECT_EQ(w.call(operation, {{"path", folder + "/../../etc"}}).value.toString(),
                  "Path traversal is not allowed.");
    }
}

TEST(TransfersBridge, DownloadWritesTheFileAndReportsProgress) {
    QTemporaryDir home;
    TestHttpServer service;
    QByteArray invoice;
    for (int i = 0; invoice.size() < 300000; ++i) {
        invoice += QByteArray::number(i) + ',';
    }
    service.set("/export/racun.xml", {200, invoice, "application/xml"});
    QDir(home.path()).mkpath("izvoz");
    const QString target = home.filePath("izvoz/racun.xml");
    QNetworkAccessManager network;
    Gateway w({"downloadToFile"});
    w.gateway().addFeature(new TransfersBridge(&network, &w.gateway()));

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
    EXPECT_EQ(last.value("progress").toLongLong(), invoice.size());
    EXPECT_EQ(last.value("total").toLongLong(), invoice.size());

    // Failures change nothing.
    const QString missingFolder = home.filePath("gone/racun.xml");
    EXPECT_TRUE(
        w.call("downloadToFile",
               {{"id", 1}, {"url", service.url("/export/racun.xml")}, {"filePath", missingFolder}})
            .value.toString()
            .startsWith("Cannot write"));
    EXPECT_FALSE(QFile::exists(missingFolder));
    const QString notThere = home.filePath("izvoz/none.xml");
    EXPECT_FALSE(w.call("downloadToFile",
                        {{"id", 2}, {"url", service.url("/missing")}, {"filePath", notThere}})
                     .ok);
    EXPECT_FALSE(QFile::exists(notThere));
    EXPECT_EQ(QDir(home.filePath("izvoz")).entryList(QDir::Files), QStringList{"racun.xml"});
}

} // namespace
} // namespace korvel
