/*
 * Decides whether the host may fetch an address: HTTPS, or HTTP to a loopback host when allowed,
 * and when origins are given, scheme, host and port must match one of them.
 */
#include "AddressPolicy.h"

#include <algorithm>

namespace korvel {

namespace {

int portOf(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

bool AddressPolicy::isLoopbackHost(const QString& host) {
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
           host == QLatin1String("::1");
}

bool AddressPolicy::allows(const QUrl& address) const {
    // Addresses without a host or carrying user info are refused before any scheme check.
    if (!address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty()) {
        return false;
    }
    const bool schemeAllowed = address.scheme() == QLatin1String("https") ||
                               (address.scheme() == QLatin1String("http") && m_loopbackHttp &&
                                isLoopbackHost(address.host()));
    if (!schemeAllowed) {
        return false;
    }
    return m_origins.isEmpty() ||
           std::any_of(m_origins.cbegin(), m_origins.cend(), [&address](const QUrl& origin) {
               return origin.scheme() == address.scheme() &&
                      origin.host().compare(address.host(), Qt::CaseInsensitive) == 0 &&
                      portOf(origin) == portOf(address);
           });
}

} // namespace korvel
