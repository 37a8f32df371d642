/*
 * Checks that HostConfig::build turns the build's settings into the host's configuration and
 * refuses settings it cannot rely on. The settings are given by position: build kind, client
 * origin, update manifest address, base64 of the whole public key file, sign-in origin, service
 * origin, an optional file origin and the version.
 */
#include "HostConfig.h"
#include "Minisign.h"

#include <gtest/gtest.h>

namespace korvel {

TEST(HostConfig, BuildsFromTheSettingsOfTheBuild) {
    MinisignKeyPair keys;
    ASSERT_TRUE(keys.ok());
    // The key is the base64 of the full public key file text, with its comment line, not of the
    // bare key line.
    const QString key = QString::fromLatin1(keys.publicKeyFile().toBase64());
    const QString manifest = QStringLiteral("http://127.0.0.1:8750/download/releases/latest.json");
    const QString signIn = QStringLiteral("http://127.0.0.1:8750");
    const QString remoteSignIn = QStringLiteral("https://auth.korvel.example");
    const QString service = QStringLiteral("http://127.0.0.1:8750");
    const QString remoteService = QStringLiteral("https://api.korvel.example");

    const auto local =
        HostConfig::build({"local", "korvel://app", manifest, key, signIn, service, "", "2.0.1"});
    ASSERT_TRUE(local.ok()) << local.error().message.toStdString();
    EXPECT_EQ(local.value().clientOrigin, QUrl("korvel://app"));
    EXPECT_EQ(local.value().updater.manifestUrl, QUrl(manifest));
    // A local build lets the updater use plain HTTP on loopback; the production build below does
    // not.
    EXPECT_TRUE(local.value().updater.loopbackHttpAllowed);
    EXPECT_EQ(local.value().version, "2.0.1");
    EXPECT_EQ(local.value().window.title, "Korvel Application");
    EXPECT_EQ(local.value().signInOrigin, QUrl(signIn));
    // With no file origin, the download origins are the service origin alone; the next build adds
    // the file origin after it.
    EXPECT_EQ(local.value().downloadOrigins, QList<QUrl>{QUrl(service)});
    const auto withFiles =
        HostConfig::build({"production", "korvel://app", manifest, key, remoteSignIn, remoteService,
                           "https://files.korvel.example"});
    ASSERT_TRUE(withFiles.ok()) << withFiles.error().message.toStdString();
    EXPECT_EQ(withFiles.value().downloadOrigins,
              (QList<QUrl>{QUrl(remoteService), QUrl("https://files.korvel.example")}));
    EXPECT_FALSE(HostConfig::build(
                     {"production", "korvel://app", manifest, key, remoteSignIn, remoteService})
                     .value()
                     .updater.loopbackHttpAllowed);

    struct Case {
        const char* why;
        BuildSettings settings;
    };
    // Each case breaks one rule. The key must be present and well formed, the client origin must
    // have a host and no path, and the manifest address must be absolute. The sign-in, service and
    // file origins must be bare origins. Plain HTTP is refused outside a local build, and in a
    // local build it is refused off loopback.
    const Case refused[] = {
        {"no key", {"local", "korvel://app", manifest, "", signIn, service}},
        {"key of the wrong shape", {"local", "korvel://app", manifest, "AAAA", signIn, service}},
        {"origin with a path",
         {"local", "korvel://app/index.html", manifest, key, signIn, service}},
        {"origin without host", {"local", "korvel:", manifest, key, signIn, service}},
        {"relative manifest address",
         {"local", "korvel://app", "latest.json", key, signIn, service}},
        {"plain HTTP sign-in outside a local build",
         {"production", "korvel://app", manifest, key, signIn, service}},
        {"plain HTTP sign-in off loopback",
         {"local", "korvel://app", manifest, key, "http://auth.korvel.example", service}},
        {"no service origin", {"local", "korvel://app", manifest, key, signIn, ""}},
        {"plain HTTP service outside a local build",
         {"production", "korvel://app", manifest, key, remoteSignIn, service}},
        {"plain HTTP file origin off loopback",
         {"local", "korvel://app", manifest, key, signIn, service, "http://files.korvel.example"}},
        {"file origin with a path",
         {"local", "korvel://app", manifest, key, signIn, service,
          "https://files.korvel.example/x"}},
        {"sign-in address with a path",
         {"local", "korvel://app", manifest, key, remoteSignIn + "/login", service}},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(HostConfig::build(c.settings).ok()) << c.why;
    }
}

} // namespace korvel
