/*
 * Builds a table of the operation names each window may call and answers lookups against it.
 * fromJson fills the grant of exactly one window. mainWindow loads the grant kept in the library's
 * compiled resources. allows refuses any window or operation that is not in the table.
 */
#include "PermissionSet.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Resources of a static library must be registered by hand.
static void initCoreResources() {
    // Uses the base name of the library's resource file.
    Q_INIT_RESOURCE(core);
}

namespace korvel {

Expected<PermissionSet> PermissionSet::fromJson(const QByteArray& json) {
    // Invalid JSON or a root that is not an object gives an empty object, which then fails the
    // check below.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QString window = root.value(QLatin1String("window")).toString();
    const QJsonValue operations = root.value(QLatin1String("operations"));
    if (window.isEmpty() || !operations.isArray()) {
        return HostError{HostError::Kind::InvalidArgument,
                         QStringLiteral("a permission set needs 'window' and 'operations'")};
    }
    PermissionSet set;
    // operator[] creates the entry, so an empty operations array still yields a set for the window
    // that grants nothing.
    QSet<QString>& granted = set.m_grants[window];
    // Duplicate names collapse into one entry of the set. Any name that is not a non-empty string
    // rejects the whole set.
    for (const QJsonValue& operation : operations.toArray()) {
        if (!operation.isString() || operation.toString().isEmpty()) {
            return HostError{HostError::Kind::InvalidArgument,
                             QStringLiteral("operation names must be non-empty strings")};
        }
        granted.insert(operation.toString());
    }
    return set;
}

PermissionSet PermissionSet::mainWindow() {
    initCoreResources();
    QFile file(QStringLiteral(":/korvel/permissions/main.json"));
    file.open(QIODevice::ReadOnly);
    auto set = fromJson(file.readAll());
    // The file is part of the executable, so a broken one is a build defect.
    Q_ASSERT_X(set.ok(), "PermissionSet", "permissions/main.json is invalid");
    // Without asserts, a missing or broken resource yields an empty set that allows nothing.
    return set.ok() ? set.value() : PermissionSet{};
}

bool PermissionSet::allows(const QString& window, const QString& operation) const {
    const auto grant = m_grants.constFind(window);
    return grant != m_grants.cend() && grant->contains(operation);
}

} // namespace korvel
