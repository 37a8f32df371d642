#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvel {

/// A semantic version (major.minor.patch, an optional pre-release, build data ignored).
class Version {
public:
    static std::optional<Version> parse(const QString& text);

    /// Negative, zero or positive, in semantic-versioning precedence.
    int compare(const Version& other) const;
    bool operator<(const Version& other) const { return compare(other) < 0; }
    bool operator==(const Version& other) const { return compare(other) == 0; }

private:
    int m_core[3] = {0, 0, 0};
    QStringList m_preRelease;
};

} // namespace korvel
