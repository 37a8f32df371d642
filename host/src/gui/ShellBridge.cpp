/*
 * Exposes openExternal to the page and opens addresses with the desktop's default handler, but
 * only those ShellScope allows. openExternally is static, so other host code can apply the same
 * check. Its log lines and error messages show the address cut to 200 characters.
 */
#include "ShellBridge.h"

#include "Logger.h"
#include "ShellScope.h"

#include <QDesktopServices>
#include <QUrl>

namespace korvel {

namespace {

// An address as it appears in messages and the log: a page must not fill either.
QString shown(const QString& address) {
    constexpr int kShownLength = 200;
    // For example, a 250-character address is shown as its first 200 characters plus an ellipsis.
    return address.size() > kShownLength ? address.left(kShownLength) + QStringLiteral("…")
                                         : address;
}

} // namespace

ShellBridge::ShellBridge(QObject* parent) : BridgeFeature(parent) {
    handle(QStringLiteral("openExternal"), [](const BridgeCall& call) {
        const auto path = call.text(QStringLiteral("path"));
        // call.text gives nothing when path is not usable text. The handler then stops without
        // answering the call here.
        if (!path) {
            return;
        }
        // The mere presence of a with key is refused, whatever its value, so the page can never
        // pick the program.
        if (call.args().contains(QLatin1String("with"))) {
            call.reject(QStringLiteral("Opening with a chosen program is not allowed."));
            return;
        }
        const auto error = openExternally(*path);
        error ? call.reject(*error) : call.resolve();
    });
}

std::optional<HostError> ShellBridge::openExternally(const QString& address) {
    if (!ShellScope::allows(address)) {
        logWarn(QStringLiteral("shell"), QStringLiteral("refused to open %1").arg(shown(address)));
        return HostError{HostError::Kind::Refused,
                         QStringLiteral("Opening %1 is not allowed.").arg(shown(address))};
    }
    // A false result means no handler took the address. That is reported as an Io error, which is
    // kept apart from a scope refusal.
    if (!QDesktopServices::openUrl(QUrl(address))) {
        return HostError{HostError::Kind::Io,
                         QStringLiteral("No handler could open %1").arg(shown(address))};
    }
    return std::nullopt;
}

} // namespace korvel
