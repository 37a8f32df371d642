/*
 * Parses and orders semantic versions. parse() keeps the three core numbers and the dot-separated
 * pre-release identifiers and discards build data. compare() ranks by the core numbers first, then
 * by the pre-release rules.
 */
#include "Version.h"

#include <QRegularExpression>

namespace korvel {

namespace {

// Each core number has at most nine digits, so toInt() always fits; an optional "v" prefix is
// accepted.
const QRegularExpression kPattern(QStringLiteral(
    R"(^v?(0|[1-9]\d{0,8})\.(0|[1-9]\d{0,8})\.(0|[1-9]\d{0,8}))"
    R"((?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?$)"));

// Numeric identifiers compare by value, so "2" comes before "10". A numeric identifier ranks below
// an alphanumeric one, and two alphanumeric identifiers compare as text.
int compareIdentifiers(const QString& a, const QString& b) {
    bool aNumeric = false;
    bool bNumeric = false;
    const qulonglong an = a.toULongLong(&aNumeric);
    const qulonglong bn = b.toULongLong(&bNumeric);
    if (aNumeric && bNumeric) {
        return an < bn ? -1 : (an > bn ? 1 : 0);
    }
    if (aNumeric != bNumeric) {
        return aNumeric ? -1 : 1;
    }
    return a.compare(b);
}

} // namespace

std::optional<Version> Version::parse(const QString& text) {
    const auto match = kPattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    Version version;
    for (int i = 0; i < 3; ++i) {
        version.m_core[i] = match.captured(i + 1).toInt();
    }
    if (match.hasCaptured(4) && !match.captured(4).isEmpty()) {
        version.m_preRelease = match.captured(4).split(QLatin1Char('.'));
    }
    return version;
}

int Version::compare(const Version& other) const {
    for (int i = 0; i < 3; ++i) {
        if (m_core[i] != other.m_core[i]) {
            return m_core[i] < other.m_core[i] ? -1 : 1;
        }
    }
    // A release ranks above any of its pre-releases.
    if (m_preRelease.isEmpty() || other.m_preRelease.isEmpty()) {
        // For example, 1.0.0 against 1.0.0-rc gives 1 − 0 = 1, and two releases give 0.
        return int(m_preRelease.isEmpty()) - int(other.m_preRelease.isEmpty());
    }
    // QString::compare can return any magnitude, so the loop below reduces the result to −1 or 1.
    for (qsizetype i = 0; i < qMin(m_preRelease.size(), other.m_preRelease.size()); ++i) {
        if (const int order = compareIdentifiers(m_preRelease[i], other.m_preRelease[i])) {
            return order < 0 ? -1 : 1;
        }
    }
    // When one list is a prefix of the other, the shorter ranks lower: 1.0.0-alpha <
    // 1.0.0-alpha.1.
    return m_preRelease.size() == other.m_preRelease.size()
               ? 0
               : (m_preRelease.size() < other.m_preRelease.size() ? -1 : 1);
}

} // namespace korvel
