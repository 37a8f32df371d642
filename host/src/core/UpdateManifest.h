#pragma once

#include "HostError.h"
#include "Version.h"

#include <QJsonObject>
#include <QUrl>

namespace korvel {

/// The entry of latest.json for one platform, checked for shape but not yet trusted.
struct UpdateManifest {
    /// A package may not claim more; the host and its installer are far smaller.
    static constexpr qint64 kMaxPackageBytes = 512LL * 1024 * 1024;

    QString version;
    QString notes;
    QString pubDate;
    QUrl packageUrl;
    QByteArray signatureFile; ///< the decoded .minisig text
    qint64 packageSize = 0;   ///< exact size in bytes; a larger download is refused
    QJsonObject raw;

    static Expected<UpdateManifest> parse(const QByteArray& json, const QString& platformKey);
    Version parsedVersion() const { return *Version::parse(version); }
};

} // namespace korvel
