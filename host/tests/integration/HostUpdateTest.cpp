/*
 * Drives the host's update path from end to end against a local HTTP feed. A manifest served as
 * latest.json points at a small shell-script package and carries a minisign signature made over it
 * with the trusted comment "version:2.0.0". The single test runs the same page script, kUpdate,
 * several times and changes what the feed serves between runs: first a signature from an unrelated
 * key, then error answers for the package and then for the manifest, and finally a correct
 * signature. After each failure it checks that the installed program's bytes are unchanged. After
 * the success it checks that they equal the package and that a relaunch runs it.
 */
#include "HostProcess.h"
#include "Minisign.h"
#include "TestHttpServer.h"
#include "Wait.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What the local feed offers: a program that records that it was started.
const QByteArray kPackage = "#!/bin/sh\ntouch \"$HOME/new-version-started\"\n";

// Answers an empty array when the file cannot be opened, so a missing program compares unequal to
// any real content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The manifest offers version 2.0.0 and fills in the package address on this feed, the signature
// in base64 and the package's byte count, which is taken from kPackage so it always matches what
// the feed serves.
QByteArray manifestFor(const TestHttpServer& feed, const QByteArray& signature) {
    return QStringLiteral(R"({"version": "2.0.0", "notes": "Hitrejši izvoz",
        "pub_date": "2025-02-01T10:00:00Z", "platforms": {"linux-x86_64":
        {"url": "%1", "signature": "%2", "size": %3}}})")
        .arg(feed.url("/download/releases/korvel-2.0.0"), QString::fromLatin1(signature.toBase64()))
        .arg(kPackage.size())
        .toUtf8();
}

// Checks for an update, then asks the host to install it and collects each event name passed to
// onEvent. The promise always resolves: with installed true on success, or with the error message
// on failure, so a refused install still shows what the check found.
const char* kUpdate = R"((async () => {
    const host = window.__KORVEL_HOST__;
    const update = await host.invoke('checkForUpdate', {});
    const events = [];
    try {
        await host.invoke('downloadAndInstall', {rid: update.rid, onEvent: e => events.push(e.event)});
        return {update, events, installed: true};
    } catch (e) {
        return {update, events, error: e.message};
    }
})())";

} // namespace

// The host checks the feed compiled into the fixture build and trusts the key made for
// this build; the copy of the host it replaces lives in a folder of the test's own.
TEST(HostUpdate, InstallsFromTheLocalFeedOnlyWhenTheSignatureVerifies) {
    // Without the private half of the build's key no valid feed can be signed, so the test is
    // skipped rather than failed.
    if (!QFile::exists(QStringLiteral(KORVEL_UPDATE_KEY_DIR "/minisign.key"))) {
        GTEST_SKIP() << "only builds that made their own update key can sign a feed here";
    }
    QTemporaryDir home;
    const QString program = home.filePath("korvel-fixture-host");
    // Installing replaces the executable the host runs from, so the host runs from a copy in the
    // temporary home and the built fixture is left as it is.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEL_FIXTURE_HOST), program));
    const QByteArray original = readAll(program);

    // The feed must listen on the fixed port compiled into the fixture build, because that is
    // where the host asks for updates.
    TestHttpServer feed(KORVEL_TEST_FEED_PORT);
    ASSERT_TRUE(feed.isListening()) << "port " << KORVEL_TEST_FEED_PORT << " is taken";
    const MinisignKeyPair buildKey(QStringLiteral(KORVEL_UPDATE_KEY_DIR "/minisign.key"),
                                   QStringLiteral(KORVEL_UPDATE_KEY_DIR "/minisign.pub"));
    ASSERT_TRUE(buildKey.ok());
    // A freshly made key pair, not the build's, whose signatures the host must refuse.
    MinisignKeyPair otherKey;
    feed.set("/download/releases/korvel-2.0.0", {200, kPackage});

    HostProcess host(home.path(), program);
    ASSERT_TRUE(host.start()) << host.output().toStdString();

    // First round: the manifest is signed with otherKey. The check still reports the offered
    // version, the current version and the notes, but the install must fail with a message
    // mentioning another key.
    feed.set("/download/releases/latest.json",
             {200, manifestFor(feed, otherKey.sign(kPackage, "version:2.0.0"))});
    QJsonObject refused = host.eval(kUpdate).toObject();
    EXPECT_EQ(refused["update"][QLatin1String("version")].toString(), "2.0.0");
    EXPECT_EQ(refused["update"][QLatin1String("currentVersion")].toString(), KORVEL_VERSION);
    EXPECT_EQ(refused["update"][QLatin1String("body")].toString(), "Hitrejši izvoz");
    EXPECT_TRUE(refused["error"].toString().contains("another key"))
        << refused["error"].toString().toStdString();
    EXPECT_EQ(readAll(program), original);

    // Error answers that never end are given up at once, for the manifest and the package.
    const TestHttpServer::Answer endless{503, QByteArray(256 * 1024, 'x'), "text/plain", {}, true};
    // The expected errors hold only the status and the exact address, first for the package and
    // then, once the manifest itself answers that way, for the check.
    feed.set("/download/releases/korvel-2.0.0", endless);
    feed.set("/download/releases/latest.json",
             {200, manifestFor(feed, buildKey.sign(kPackage, "version:2.0.0"))});
    const QString packageUrl = feed.url("/download/releases/korvel-2.0.0");
    EXPECT_EQ(host.eval(kUpdate).toObject()["error"].toString(),
              QStringLiteral("HTTP 503 from %1").arg(packageUrl));
    feed.set("/download/releases/latest.json", endless);
    EXPECT_EQ(host.eval("window.__KORVEL_HOST__.invoke('checkForUpdate', {})"
                        ".then(() => 'checked', e => e.message)")
                  .toString(),
              QStringLiteral("HTTP 503 from %1").arg(feed.url("/download/releases/latest.json")));
    EXPECT_EQ(readAll(program), original);

    // Last round: a normal package and a manifest signed with the build key, so the install must
    // succeed.
    feed.set("/download/releases/korvel-2.0.0", {200, kPackage});
    feed.set("/download/releases/latest.json",
             {200, manifestFor(feed, buildKey.sign(kPackage, "version:2.0.0"))});
    const QJsonObject installed = host.eval(kUpdate).toObject();
    ASSERT_TRUE(installed["installed"].toBool()) << installed["error"].toString().toStdString();
    // Only the ends of the event list are checked: the first event must be Started and the last
    // Finished, whatever progress events come between them.
    EXPECT_EQ(installed["events"].toArray().first().toString(), "Started");
    EXPECT_EQ(installed["events"].toArray().last().toString(), "Finished");
    EXPECT_EQ(readAll(program), kPackage);

    // The restart runs what was installed.
    host.eval("window.__KORVEL_HOST__.invoke('relaunchHost', {}); 1");
    // After relaunchHost the running host must exit with code 0. The new program then creates
    // new-version-started in HOME, which here is the temporary home.
    ASSERT_TRUE(host.waitForExit(10000)) << host.output().toStdString();
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_TRUE(
        waitUntil([&] { return QFile::exists(home.filePath("new-version-started")); }, 5000));
}
