// The yardstick of the start-up benchmark: a plain web view on the same embedded page,
// without single instance, log, tray, bridge or persistent profile.
#include "AssetTable.h"
#include "ClientScheme.h"
#include "SchemeHandler.h"

#include <QApplication>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char** argv) {
    const QUrl origin(QStringLiteral("korvel://app"));
    korvel::registerClientScheme(origin);
    QApplication app(argc, argv);
    korvel::SchemeHandler handler(korvel::embeddedAssets(), origin, QStringLiteral("/index.html"));
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler("korvel", &handler);
    QWebEngineView view;
    view.resize(1706, 1000);
    view.setUrl(QUrl(QStringLiteral("korvel://app/index.html")));
    view.show();
    // Reports the page's first contentful paint (epoch ms) on standard output for the bench.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &view, [&] {
        view.page()->runJavaScript(
            QStringLiteral(
                "(() => { const p = performance.getEntriesByName('first-contentful-paint')[0];"
                " return p ? performance.timeOrigin + p.startTime : 0; })()"),
            [&](const QVariant& paintedAt) {
                if (paintedAt.toDouble() > 0 && poll.isActive()) {
                    poll.stop();
                    std::printf("first-paint-epoch-ms %.0f\n", paintedAt.toDouble());
                    std::fflush(stdout);
                }
            });
    });
    poll.start(50);
    return app.exec();
}
