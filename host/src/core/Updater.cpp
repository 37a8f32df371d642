/*
 * Checks for, downloads and installs host updates. check() fetches latest.json into a memory
 * buffer and parses this platform's entry. It answers a manifest only when that version ranks
 * above the running one. downloadAndInstall() streams the package into a temporary file and
 * reports progress through the event callback. It then verifies the exact size, the minisign
 * signature and the version named in the signed comment before handing the file to the platform
 * installer. Each HTTP transfer goes through fetch(), which caps its bytes and passes every
 * address through the policy. Each callback's buffer, file and transfer are freed when its
 * transfer finishes.
 */
#include "Updater.h"

#include "HttpTransfer.h"
#include "Logger.h"
#include "MinisignVerifier.h"
#include "UpdateInstaller.h"

#include <QBuffer>
#include <QTemporaryFile>

namespace korvel {

namespace {

// A manifest above 1 MiB fails as a transfer error before any parsing.
constexpr qint64 kMaxManifestBytes = 1 << 20;
const QString kModule = QStringLiteral("updater");

HostError refused(const QString& why) {
    return {HostError::Kind::Verification, why};
}

} // namespace

// currentVersion must parse as a semantic version, because the constructor dereferences the
// result.
Updater::Updater(const UpdaterConfig& config, const QString& currentVersion,
                 UpdateInstaller& installer, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_config(config), m_current(*Version::parse(currentVersion)),
      m_policy(config.loopbackHttpAllowed), m_installer(installer), m_network(network) {}

// The first word beginning with "version:" wins, and mid(8) drops that prefix; "timestamp:5
// version:1.2.3" gives "1.2.3". An empty string results when no word matches.
QString Updater::signedVersion(const QString& trustedComment) {
    for (const QString& word : trustedComment.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1String("version:"))) {
            return word.mid(8);
        }
    }
    return {};
}

void Updater::check(CheckDone done) {
    logInfo(
        kModule,
        QStringLiteral("checking for updates signed by key %1").arg(m_config.publicKey.keyIdHex()));
    auto* body = new QBuffer(this);
    body->open(QIODevice::WriteOnly);
    auto* transfer = fetch(m_config.manifestUrl, kMaxManifestBytes, body);
    connect(transfer, &HttpTransfer::finished, this,
            [this, body, transfer, done](const QString& error) {
                // deleteLater rather than delete, because this lambda runs inside the transfer's
                // own finished signal.
                body->deleteLater();
                transfer->deleteLater();
                if (!error.isEmpty()) {
                    logWarn(kModule, QStringLiteral("update check failed: ") + error);
                    done(HostError{HostError::Kind::Network, error});
                    return;
                }
                auto manifest = UpdateManifest::parse(body->data(), m_installer.platformKey());
                if (!manifest.ok()) {
                    logWarn(kModule, manifest.error().message);
                    done(manifest.error());
                    return;
                }
                // An equal or older remote version answers an empty optional, not an error.
                if (!(m_current < manifest.value().parsedVersion())) {
                    done(std::optional<UpdateManifest>());
                    return;
                }
                logInfo(kModule,
                        QStringLiteral("update %1 available").arg(manifest.value().version));
                done(std::optional<UpdateManifest>(manifest.value()));
            });
    transfer->start();
}

void Updater::downloadAndInstall(const UpdateManifest& manifest, Event onEvent, Done done) {
    // The version is checked again, because the manifest is passed back in by the caller and may
    // not come from check().
    if (!(m_current < manifest.parsedVersion())) {
        done(refused(QStringLiteral("refusing to install %1: it is not newer than this version")
                         .arg(manifest.version)));
        return;
    }
    // The package goes to a file of its own (readable by this user only), not into memory.
    auto* package = new QTemporaryFile(this);
    if (!package->open()) {
        const QString reason = package->errorString();
        delete package;
        done(HostError{HostError::Kind::Io,
                       QStringLiteral("cannot store the update package: ") + reason});
        return;
    }
    auto* transfer = fetch(manifest.packageUrl, manifest.packageSize, package);
    onEvent(QStringLiteral("Started"), manifest.packageSize);
    // The last total is shared between progress calls so each event carries only the new bytes.
    // For example, totals of 300 and then 700 report 300 and then 400.
    auto received = std::make_shared<qint64>(0);
    connect(transfer, &HttpTransfer::progress, this, [onEvent, received](qint64 soFar, qint64) {
        onEvent(QStringLiteral("Progress"), soFar - *received);
        *received = soFar;
    });
    connect(transfer, &HttpTransfer::finished, this,
            [this, package, transfer, manifest, onEvent, done](const QString& error) {
                package->deleteLater();
                transfer->deleteLater();
                if (!error.isEmpty()) {
                    logWarn(kModule, QStringLiteral("update download failed: ") + error);
                    done(HostError{HostError::Kind::Network, error});
                    return;
                }
                // "Finished" marks only the end of the download; the verification and installation
                // that follow can still fail.
                onEvent(QStringLiteral("Finished"), 0);
                // From here on only this file counts: it is verified and then installed.
                if (auto problem = verify(manifest, *package)) {
                    logError(kModule, problem->message);
                    done(problem);
                    return;
                }
                package->seek(0);
                auto installed = m_installer.install(*package, manifest.version);
                // install() returns an error when it failed and nullopt on success, so done()
                // receives the same meaning.
                if (installed) {
                    logError(kModule, installed->message);
                } else {
                    logInfo(kModule, QStringLiteral("update %1 installed").arg(manifest.version));
                }
                done(installed);
            });
    transfer->start();
}

HttpTransfer* Updater::fetch(const QUrl& url, qint64 maxBytes, QIODevice* sink) {
    HttpTransfer::Options options;
    options.maxBytes = maxBytes;
    // The callback gives the transfer the policy decision for each address it checks, and the
    // maximum byte count bounds what is written to the sink.
    options.addressAllowed = [this](const QUrl& address) { return m_policy.allows(address); };
    return new HttpTransfer(m_network, url, options, sink, this);
}

std::optional<HostError> Updater::verify(const UpdateManifest& manifest, QIODevice& package) const {
    // The size is compared before any hashing, so a truncated or padded file is refused cheaply.
    if (package.size() != manifest.packageSize) {
        return refused(QStringLiteral("package has %1 bytes, the manifest says %2")
                           .arg(package.size())
                           .arg(manifest.packageSize));
    }
    package.seek(0);
    const auto comment =
        MinisignVerifier(m_config.publicKey).verify(package, manifest.signatureFile);
    if (!comment.ok()) {
        return comment.error();
    }
    // A valid signature over a package for another version is still refused. This keeps an old
    // signed package from being served under a newer manifest version.
    if (signedVersion(comment.value()) != manifest.version) {
        return refused(QStringLiteral("the signature vouches for version '%1', not %2")
                           .arg(signedVersion(comment.value()), manifest.version));
    }
    return std::nullopt;
}

} // namespace korvel
