#pragma once

#include <QList>
#include <QUrl>

namespace korvel {

/// Which addresses the host may fetch from: the update feed, and the downloads the page asks for.
class AddressPolicy {
public:
    /// With `origins` empty every host qualifies; otherwise only those scheme, host and port.
    explicit AddressPolicy(bool loopbackHttpAllowed, QList<QUrl> origins = {})
        : m_loopbackHttp(loopbackHttpAllowed), m_origins(std::move(origins)) {}

    /// HTTPS; plain HTTP only to 127.0.0.1, ::1 or localhost, and only in local builds.
    bool allows(const QUrl& address) const;

    static bool isLoopbackHost(const QString& host);

private:
    bool m_loopbackHttp;
    QList<QUrl> m_origins;
};

} // namespace korvel
