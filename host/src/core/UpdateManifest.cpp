/*
 * Turns latest.json into the one platform's UpdateManifest, refusing anything of the wrong shape
 * with a Verification error. Nothing here makes the content trusted: the signature is only
 * decoded, and the package address is only checked for being absolute. The address policy applies
 * when the package is fetched.
 */
#include "UpdateManifest.h"

#include "MinisignPublicKey.h"

#include <QJsonDocument>

namespace korvel {

namespace {

HostError invalid(const QString& why) {
    return {HostError::Kind::Verification, QStringLiteral("invalid update manifest: ") + why};
}

} // namespace

Expected<UpdateManifest> UpdateManifest::parse(const QByteArray& json, const QString& platformKey) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return invalid(QStringLiteral("not a JSON object"));
    }
    UpdateManifest manifest;
    // The whole object is kept in raw, alongside the fields read from it.
    manifest.raw = document.object();
    manifest.version = manifest.raw.value(QLatin1String("version")).toString();
    // A version that fails here is never stored, so parsedVersion() can dereference its parse
    // later.
    if (!Version::parse(manifest.version)) {
        return invalid(QStringLiteral("'version' is missing or not a semantic version"));
    }
    manifest.notes = manifest.raw.value(QLatin1String("notes")).toString();
    manifest.pubDate = manifest.raw.value(QLatin1String("pub_date")).toString();

    // A missing "platforms" object yields an empty object, so this case is reported as "no
    // package" too.
    const QJsonValue entry =
        manifest.raw.value(QLatin1String("platforms")).toObject().value(platformKey);
    if (!entry.isObject()) {
        return invalid(QStringLiteral("no package for %1").arg(platformKey));
    }
    const QJsonObject package = entry.toObject();
    // StrictMode rejects malformed text rather than guessing, and a relative address such as
    // "pkg.tar" is refused next.
    manifest.packageUrl = QUrl(package.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!manifest.packageUrl.isValid() || manifest.packageUrl.isRelative()) {
        return invalid(QStringLiteral("'url' is missing or not an absolute address"));
    }
    const auto signature =
        decodeBase64Strictly(package.value(QLatin1String("signature")).toString().toLatin1());
    // A present but empty signature is refused like a missing one.
    if (!signature || signature->isEmpty()) {
        return invalid(QStringLiteral("'signature' is missing or not base64"));
    }
    manifest.signatureFile = *signature;
    const QJsonValue size = package.value(QLatin1String("size"));
    // JSON numbers arrive as doubles, and toInteger() gives 0 for a fractional value, so 1.5 fails
    // the comparison. A value of 0 or below fails the first test.
    if (!size.isDouble() || size.toDouble() < 1 || size.toDouble() != double(size.toInteger())) {
        return invalid(QStringLiteral("'size' is missing or not a positive whole number"));
    }
    manifest.packageSize = size.toInteger();
    // The limit is 512 × 1024 × 1024 = 536870912 bytes, which also caps the download, because the
    // declared size becomes the transfer limit.
    if (manifest.packageSize > kMaxPackageBytes) {
        return invalid(
            QStringLiteral("'size' is larger than the %1 bytes allowed").arg(kMaxPackageBytes));
    }
    return manifest;
}

} // namespace korvel
