/*
 * Drives Updater end to end against a local TestHttpServer: each test writes an old program into a
 * temporary directory, publishes a manifest and a minisign-signed package, runs check and
 * downloadAndInstall, then inspects the file left at the target path. SetUp builds the installer
 * and config, and publish rewrites the two served routes, so a test may republish or change config
 * before it calls check, update or install. Each of those three builds a fresh Updater and blocks
 * in waitUntil until its callback fires. FailsClosed reruns SetUp before every case, so each
 * failure starts from the same release and must leave the old program in place.
 */
#include "Updater.h"
#include "Minisign.h"
#include "PlatformInstaller.h"
#include "TestHttpServer.h"
#include "Wait.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel {

namespace {

const QByteArray kOldProgram = "#!/bin/sh\necho korvel 1.9.4\n";
// The padding makes the package 28 + 5000 = 5028 bytes, so the size cases in FailsClosed publish
// 5027 and 5029.
const QByteArray kNewProgram = QByteArray("#!/bin/sh\necho korvel 2.0.0\n") + QByteArray(5000, '#');

class UpdaterTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(keys.ok());
        ASSERT_TRUE(server.isListening());
        target = dir.filePath(QStringLiteral("korvel"));
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kOldProgram);
        file.close();
        installer = createPlatformInstaller(target);
        config.manifestUrl = QUrl(server.url("/download/releases/latest.json"));
        config.publicKey = MinisignPublicKey::fromFileText(keys.publicKeyFile()).value();
        // The test server speaks plain http on loopback, which the updater accepts only with this
        // flag; the last FailsClosed case clears it.
        config.loopbackHttpAllowed = true;
        // The trusted comment names the version, and FailsClosed shows a signature whose comment
        // names another version, or none, is refused.
        publish(kNewProgram, keys.sign(kNewProgram, "version:2.0.0 file:korvel"));
    }

    // Serves latest.json for version 2.0.0 and the given package and signature.
    void publish(const QByteArray& package, const QByteArray& signature,
                 const QString& version = QStringLiteral("2.0.0"), qint64 size = -1,
                 const QString& packageUrl = {}) {
        server.set("/pkg/korvel", {200, package});
        // A size of -1 publishes the real package length, and an empty packageUrl points at the
        // server's own package route. Only the linux-x86_64 platform entry is written.
        const QString url = packageUrl.isEmpty() ? server.url("/pkg/korvel") : packageUrl;
        const QByteArray manifest =
            QStringLiteral(R"({"version": "%1", "notes": "n", "pub_date": "2025-02-01T00:00:00Z",
                "platforms": {"linux-x86_64": {"url": "%2", "signature": "%3", "size": %4}}})")
                .arg(version, url, QString::fromLatin1(signature.toBase64()))
                .arg(size < 0 ? package.size() : size)
                .toUtf8();
        server.set("/download/releases/latest.json", {200, manifest, "application/json"});
    }

    Expected<std::optional<UpdateManifest>> check() {
        Updater updater(config, "1.9.4", *installer, &network);
        std::optional<Expected<std::optional<UpdateManifest>>> result;
        // The callback may run only after the event loop turns, so the answer is stored and polled
        // for with a limit of 10000.
        updater.check([&](auto answer) { result = answer; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 10000));
        return *result;
    }

    // Checks, then downloads and installs; answers the failure, if any.
    std::optional<HostError> update(QStringList* events = nullptr) {
        // A failed check ends the update before any download, and its error is answered as the
        // update's failure.
        const auto found = check();
        if (!found.ok()) {
            return found.error();
        }
        EXPECT_TRUE(found.value().has_value());
        return install(*found.value(), events);
    }

    std::optional<HostError> install(const UpdateManifest& manifest,
                                     QStringList* events = nullptr) {
        Updater updater(config, "1.9.4", *installer, &network);
        bool done = false;
        std::optional<HostError> outcome;
        updater.downloadAndInstall(
            manifest,
            [events](const QString& event, qint64) {
                if (events) {
                    *events << event;
                }
            },
            [&](std::optional<HostError> error) {
                outcome = error;
                done = true;
            });
        EXPECT_TRUE(waitUntil([&] { return done; }, 10000));
        return outcome;
    }

    QByteArray installed() const {
        QFile file(target);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    MinisignKeyPair keys;
    TestHttpServer server;
    QNetworkAccessManager network;
    QTemporaryDir dir;
    QString target;
    std::unique_ptr<UpdateInstaller> installer;
    UpdaterConfig config;
};

} // namespace

TEST_F(UpdaterTest, InstallsExactlyTheVerifiedPackage) {
    QStringList events;
    const auto error = update(&events);
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(installed(), kNewProgram);
    // Besides the bytes, the install must leave the owner-executable permission on the replaced
    // file.
    EXPECT_TRUE(QFile::permissions(target) & QFileDevice::ExeOwner);
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.first(), "Started");
    // Progress must follow Started directly, so at least one progress event is expected before
    // Finished.
    EXPECT_EQ(events[1], "Progress");
    EXPECT_EQ(events.last(), "Finished");
}

TEST_F(UpdaterTest, ReportsNoUpdateWhenTheFeedIsNotNewer) {
    // Equal, lower and pre-release-of-the-same versions must all count as not newer, with a
    // successful check and no manifest.
    for (const char* version : {"1.9.4", "1.9.3", "1.9.4-beta.1"}) {
        publish(kNewProgram, keys.sign(kNewProgram, QStringLiteral("version:") + version), version);
        const auto found = check();
        ASSERT_TRUE(found.ok()) << version;
        EXPECT_FALSE(found.value().has_value()) << version;
    }
}

TEST_F(UpdaterTest, FailsClosed) {
    MinisignKeyPair stranger;
    ASSERT_TRUE(stranger.ok());
    QByteArray tampered = kNewProgram;
    // Changing one content byte keeps the length at 5028, so only the signature check can reject
    // it.
    tampered[3] = 'X';
    const QByteArray good = keys.sign(kNewProgram, "version:2.0.0");
    QList<QByteArray> forgedComment = good.split('\n');
    // The third line of a minisign signature holds the trusted comment; rewriting it without
    // re-signing must break verification.
    forgedComment[2] = "trusted comment: version:2.0.0 forged";

    // The route is set once before the loop because SetUp rewrites only the manifest and package
    // routes; the cases label this answer an error that never ends.
    server.set("/endless", {500, QByteArray(256 * 1024, 'x'), "text/plain", {}, true});

    struct Case {
        const char* why;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"manifest answer is an error that never ends",
         [&] { config.manifestUrl = QUrl(server.url("/endless")); }},
        {"package answer is an error that never ends",
         [&] { publish(kNewProgram, good, "2.0.0", -1, server.url("/endless")); }},
        {"package claims more than a package may have",
         [&] { publish(kNewProgram, good, "2.0.0", UpdateManifest::kMaxPackageBytes + 1); }},
        {"manifest missing",
         [&] {
             server.set("/download/releases/latest.json", {404, "no"});
         }},
        {"manifest malformed",
         [&] {
             server.set("/download/releases/latest.json", {200, "{\"version\": 2"});
         }},
        {"tampered file", [&] { publish(tampered, good); }},
        {"tampered trusted comment", [&] { publish(kNewProgram, forgedComment.join('\n')); }},
        {"other key", [&] { publish(kNewProgram, stranger.sign(kNewProgram, "version:2.0.0")); }},
        {"signed for another version",
         [&] { publish(kNewProgram, keys.sign(kNewProgram, "version:2.0.1")); }},
        {"no version in trusted comment",
         [&] { publish(kNewProgram, keys.sign(kNewProgram, "timestamp:1 file:korvel")); }},
        {"larger than the manifest allows",
         [&] { publish(kNewProgram, good, "2.0.0", kNewProgram.size() - 1); }},
        {"smaller than the manifest says",
         [&] { publish(kNewProgram, good, "2.0.0", kNewProgram.size() + 1); }},
        {"package over plain http off loopback",
         [&] { publish(kNewProgram, good, "2.0.0", -1, "http://dl.korvel.example/korvel"); }},
        {"package missing",
         [&] {
             publish(kNewProgram, good);
             server.set("/pkg/korvel", {404});
         }},
        {"plain http feed in a non-local build", [&] { config.loopbackHttpAllowed = false; }},
    };
    for (const Case& c : cases) {
        // SetUp restores the old program, a new installer, the config and the good release before
        // each case's arrange overrides part of it.
        SetUp();
        c.arrange();
        const auto error = update();
        EXPECT_TRUE(error.has_value()) << c.why;
        EXPECT_EQ(installed(), kOldProgram) << c.why;
    }
}

TEST_F(UpdaterTest, RefusesToInstallADowngrade) {
    const QByteArray old = keys.sign(kOldProgram, "version:1.0.0");
    publish(kOldProgram, old, "1.0.0");
    // The manifest is parsed directly because check would answer no update for 1.0.0 against
    // 1.9.4.
    UpdateManifest manifest =
        UpdateManifest::parse(
            QStringLiteral(R"({"version": "1.0.0", "platforms": {"linux-x86_64":
            {"url": "%1", "signature": "%2", "size": %3}}})")
                .arg(server.url("/pkg/korvel"), QString::fromLatin1(old.toBase64()))
                .arg(kOldProgram.size())
                .toUtf8(),
            "linux-x86_64")
            .value();
    const auto error = install(manifest);
    ASSERT_TRUE(error.has_value());
    // Zero hits on the package route shows the version is refused before any download starts.
    EXPECT_EQ(server.hits("/pkg/korvel"), 0);
}

} // namespace korvel
