#pragma once

#include "HostError.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace korvel {

/// The operations each window's page may call; anything not listed is refused.
class PermissionSet {
public:
    /// Parses {"window": label, "operations": [names]}.
    static Expected<PermissionSet> fromJson(const QByteArray& json);
    /// The reviewed grant of window `main`, compiled into the host.
    static PermissionSet mainWindow();

    bool allows(const QString& window, const QString& operation) const;
    QSet<QString> operations(const QString& window) const { return m_grants.value(window); }

private:
    QHash<QString, QSet<QString>> m_grants;
};

} // namespace korvel
