#pragma once

#include <QUrl>

namespace korvel {

/// Which addresses the updater may fetch a manifest or a package from.
class UpdateAddressPolicy {
public:
    explicit UpdateAddressPolicy(bool loopbackHttpAllowed) : m_loopbackHttp(loopbackHttpAllowed) {}

    /// HTTPS always; plain HTTP only to 127.0.0.1, ::1 or localhost, and only in local builds.
    bool allows(const QUrl& address) const;

private:
    bool m_loopbackHttp;
};

} // namespace korvel
