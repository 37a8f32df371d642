/*
 * Checks reading the update manifest, and the address policy for update and download requests.
 * UpdateManifest::parse takes the version, notes, date and the package entry of the given
 * platform, and refuses a manifest with a missing or malformed part. AddressPolicy judges an
 * address by its scheme, host and port. It allows plain HTTP only on loopback in a local build,
 * and only the listed origins when a list is given.
 */
#include "UpdateManifest.h"
#include "AddressPolicy.h"

#include <gtest/gtest.h>

namespace korvel {

namespace {

// Builds a manifest with a single platform entry whose body is the given JSON object text.
QByteArray manifestWith(const QByteArray& package) {
    return R"({"version": "2.0.0", "notes": "Novosti", "pub_date": "2025-02-01T10:00:00Z",
               "platforms": {"linux-x86_64": )" +
           package + "}}";
}

} // namespace

TEST(UpdateManifest, ReadsThePackageOfThisPlatform) {
    const auto manifest = UpdateManifest::parse(
        manifestWith(R"({"url": "https://dl.korvel.example/korvel-2.0.0", "signature": "c2ln",
                         "size": 1234})"),
        "linux-x86_64");
    ASSERT_TRUE(manifest.ok()) << manifest.error().message.toStdString();
    EXPECT_EQ(manifest.value().version, "2.0.0");
    EXPECT_EQ(manifest.value().notes, "Novosti");
    EXPECT_EQ(manifest.value().pubDate, "2025-02-01T10:00:00Z");
    EXPECT_EQ(manifest.value().packageUrl, QUrl("https://dl.korvel.example/korvel-2.0.0"));
    // The signature field arrives as base64 and is kept decoded, not as written.
    EXPECT_EQ(manifest.value().signatureFile, "sig");
    EXPECT_EQ(manifest.value().packageSize, 1234);
}

TEST(UpdateManifest, RefusesMalformedManifests) {
    const QByteArray good = R"({"url": "https://x.example/k", "signature": "c2ln", "size": 10})";
    struct Case {
        const char* why;
        QByteArray json;
        const char* platform;
    };
    // The version needs three parts, and the platform must be listed. The url must be absolute,
    // the signature present and valid base64, and the size a whole JSON number, not text.
    const Case cases[] = {
        {"not JSON", "<html>", "linux-x86_64"},
        {"an array", "[]", "linux-x86_64"},
        {"no version", R"({"platforms": {"linux-x86_64": )" + good + "}}", "linux-x86_64"},
        {"bad version", R"({"version": "2.0", "platforms": {"linux-x86_64": )" + good + "}}",
         "linux-x86_64"},
        {"other platform only", manifestWith(good), "windows-x86_64"},
        {"relative url", manifestWith(R"({"url": "/k", "signature": "c2ln", "size": 10})"),
         "linux-x86_64"},
        {"bad base64", manifestWith(R"({"url": "https://x/k", "signature": "c2l*", "size": 10})"),
         "linux-x86_64"},
        {"no signature", manifestWith(R"({"url": "https://x/k", "size": 10})"), "linux-x86_64"},
        {"no size", manifestWith(R"({"url": "https://x/k", "signature": "c2ln"})"), "linux-x86_64"},
        {"fractional size",
         manifestWith(R"({"url": "https://x/k", "signature": "c2ln", "size": 1.5})"),
         "linux-x86_64"},
        {"size as text",
         manifestWith(R"({"url": "https://x/k", "signature": "c2ln", "size": "10"})"),
         "linux-x86_64"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(UpdateManifest::parse(c.json, c.platform).ok()) << c.why;
    }
}

TEST(AddressPolicy, AllowsPlainHttpOnlyOnLoopbackInLocalBuildsAndOnlyTheListedOrigins) {
    struct Case {
        const char* url;
        bool local;
        bool allowed;
        const char* origins = ""; // blank-separated; none: any host
    };
    const char* service = "https://api.korvel.example http://127.0.0.1:8750";
    const Case cases[] = {
        {"https://dl.korvel.example/latest.json", false, true},
        {"https://dl.korvel.example/latest.json", true, true},
        {"http://127.0.0.1:8750/download/releases/latest.json", true, true},
        {"http://localhost:8750/latest.json", true, true},
        {"http://[::1]:8750/latest.json", true, true},
        {"http://127.0.0.1:8750/download/releases/latest.json", false, false},
        {"http://dl.korvel.example/latest.json", true, false},
        {"http://127.0.0.1.evil.example/latest.json", true, false},
        {"http://10.0.0.1/latest.json", true, false},
        {"https://user@dl.korvel.example/latest.json", false, false},
        {"ftp://127.0.0.1/latest.json", true, false},
        {"file:///tmp/latest.json", true, false},
        {"https://api.korvel.example/exports/1.xml", false, true, service},
        {"https://API.korvel.example:443/exports/1.xml", false, true, service},
        {"http://127.0.0.1:8750/exports/1.xml", true, true, service},
        {"http://127.0.0.1:8750/exports/1.xml", false, false, service},
        {"http://127.0.0.1:8751/exports/1.xml", true, false, service},
        {"http://localhost:8750/exports/1.xml", true, false, service},
        {"https://api.korvel.example:8443/exports/1.xml", false, false, service},
        {"https://files.korvel.example/exports/1.xml", false, false, service},
        {"http://api.korvel.example/exports/1.xml", true, false, service},
    };
    // Each case builds a fresh policy from its local flag and its space-separated origin list.
    for (const Case& c : cases) {
        QList<QUrl> origins;
        for (const QString& origin :
             QString::fromLatin1(c.origins).split(' ', Qt::SkipEmptyParts)) {
            origins << QUrl(origin);
        }
        EXPECT_EQ(AddressPolicy(c.local, origins).allows(QUrl(c.url)), c.allowed)
            << c.url << " local=" << c.local << " origins=" << c.origins;
    }
}

} // namespace korvel
