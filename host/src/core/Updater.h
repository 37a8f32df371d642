#pragma once

#include "AddressPolicy.h"
#include "HostConfig.h"
#include "UpdateManifest.h"

#include <QObject>

#include <functional>
#include <optional>

class QIODevice;
class QNetworkAccessManager;

namespace korvel {

class HttpTransfer;
class UpdateInstaller;

/// Finds, verifies and installs updates. Every check fails closed: nothing is installed
/// unless the package has exactly the size, the signature and the version it claims.
class Updater : public QObject {
    Q_OBJECT
public:
    using CheckDone = std::function<void(Expected<std::optional<UpdateManifest>>)>;
    /// "Started" with the package size, "Progress" with the bytes of a chunk, "Finished".
    using Event = std::function<void(const QString& event, qint64 value)>;
    using Done = std::function<void(std::optional<HostError>)>;

    Updater(const UpdaterConfig& config, const QString& currentVersion, UpdateInstaller& installer,
            QNetworkAccessManager* network, QObject* parent = nullptr);

    /// Answers the manifest when it offers a newer version, nothing when the host is current.
    void check(CheckDone done);
    void downloadAndInstall(const UpdateManifest& manifest, Event onEvent, Done done);

    /// The version a trusted comment vouches for ("version:1.2.3" among its words).
    static QString signedVersion(const QString& trustedComment);

private:
    /// A transfer of `url` into `sink` that only follows addresses the policy allows.
    HttpTransfer* fetch(const QUrl& url, qint64 maxBytes, QIODevice* sink);
    std::optional<HostError> verify(const UpdateManifest& manifest, QIODevice& package) const;

    UpdaterConfig m_config;
    Version m_current;
    AddressPolicy m_policy;
    UpdateInstaller& m_installer;
    QNetworkAccessManager* m_network;
};

} // namespace korvel
