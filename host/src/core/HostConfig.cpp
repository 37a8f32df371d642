#include "HostConfig.h"

#include "AddressPolicy.h"

namespace korvel {

Expected<HostConfig> HostConfig::build(const BuildSettings& settings) {
    HostConfig config;
    config.version = settings.version;
    config.profile = settings.profile;
    config.clientOrigin = QUrl(settings.desktopOrigin, QUrl::StrictMode);
    if (!config.clientOrigin.isValid() || config.clientOrigin.scheme().isEmpty() ||
        config.clientOrigin.host().isEmpty() || !config.clientOrigin.path().isEmpty()) {
        return HostError{
            HostError::Kind::InvalidArgument,
            QStringLiteral("desktop origin '%1' is not scheme://host").arg(settings.desktopOrigin)};
    }
    config.signInOrigin = QUrl(settings.signInOrigin, QUrl::StrictMode);
    // Unlike AddressPolicy, "::1" is not accepted here as a loopback sign-in host.
    const bool loopbackSignIn = settings.profile == QLatin1String("local") &&
                                (config.signInOrigin.host() == QLatin1String("127.0.0.1") ||
                                 config.signInOrigin.host() == QLatin1String("localhost"));
    if (config.signInOrigin.host().isEmpty() || !config.signInOrigin.path().isEmpty() ||
        !(config.signInOrigin.scheme() == QLatin1String("https") ||
          (config.signInOrigin.scheme() == QLatin1String("http") && loopbackSignIn))) {
        return HostError{HostError::Kind::InvalidArgument,
                         QStringLiteral("sign-in origin '%1' is not an HTTPS origin")
                             .arg(settings.signInOrigin)};
    }
    config.updater.manifestUrl = QUrl(settings.manifestUrl, QUrl::StrictMode);
    // A relative address has no scheme, so there would be nothing to fetch it from.
    if (!config.updater.manifestUrl.isValid() || config.updater.manifestUrl.isRelative()) {
        return HostError{
            HostError::Kind::InvalidArgument,
            QStringLiteral("update manifest address '%1' is not valid").arg(settings.manifestUrl)};
    }
    auto key = MinisignPublicKey::fromBase64File(settings.publicKeyBase64.toLatin1());
    if (!key.ok()) {
        // The key's own error kind is kept, and its message is prefixed to say which setting
        // failed.
        return HostError{key.error().kind,
                         QStringLiteral("updater public key: ") + key.error().message};
    }
    config.updater.publicKey = key.value();
    // One flag governs both the update feed and the download origins below.
    config.updater.loopbackHttpAllowed = settings.profile == QLatin1String("local");
    if (settings.serviceOrigin.isEmpty()) {
        return HostError{HostError::Kind::InvalidArgument,
                         QStringLiteral("the service origin is missing")};
    }
    // With no origins given every host qualifies, so this policy only checks each origin's scheme
    // and loopback rule.
    const AddressPolicy originPolicy(config.updater.loopbackHttpAllowed);
    for (const QString& origin : (settings.serviceOrigin + QLatin1Char(' ') + settings.fileOrigins)
                                     .split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QUrl url(origin, QUrl::StrictMode);
        // A path makes it fail too, so each entry is a bare origin as the AddressPolicy comparison
        // expects.
        if (!originPolicy.allows(url) || !url.path().isEmpty()) {
            return HostError{
                HostError::Kind::InvalidArgument,
                QStringLiteral("download origin '%1' is not an HTTPS origin").arg(origin)};
        }
        config.downloadOrigins << url;
    }
    return config;
}

} // namespace korvel
