#include "UpdateAddressPolicy.h"

namespace korvel {

bool UpdateAddressPolicy::allows(const QUrl& address) const {
    if (!address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty()) {
        return false;
    }
    if (address.scheme() == QLatin1String("https")) {
        return true;
    }
    if (address.scheme() != QLatin1String("http") || !m_loopbackHttp) {
        return false;
    }
    const QString host = address.host();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
           host == QLatin1String("::1");
}

} // namespace korvel
