/*
 * Registers two bridge calls, one that ends the host and one that restarts it. Each answers the
 * page first and then defers the process action to a zero-delay timer, so the resolve is sent
 * before the event loop stops.
 */
#include "ProcessBridge.h"

#include <QCoreApplication>
#include <QTimer>

namespace korvel {

ProcessBridge::ProcessBridge(std::function<void()> relaunch, QObject* parent)
    : BridgeFeature(parent) {
    handle(QStringLiteral("exitHost"), [](const BridgeCall& call) {
        // A missing or non-numeric code becomes exit status 0.
        const int code = call.args().value(QLatin1String("code")).toInt(0);
        call.resolve();
        QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
    });
    handle(QStringLiteral("relaunchHost"), [relaunch](const BridgeCall& call) {
        call.resolve();
        QTimer::singleShot(0, qApp, relaunch);
    });
}

} // namespace korvel
