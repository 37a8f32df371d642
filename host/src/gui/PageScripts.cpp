/*
 * Builds the script that gives the client page its bridge. bridge.js is read from the Qt
 * resources, and its placeholders are filled with the client and sign-in origins, a platform name
 * chosen at compile time and the whole qwebchannel.js source. The result is wrapped as a
 * QWebEngineScript that runs before the page's own scripts.
 */
#include "PageScripts.h"

#include <QFile>

static void initGuiResources() {
    // Q_INIT_RESOURCE has to be used outside any namespace, so it sits in this file-scope helper,
    // which bridge calls before it reads any resource.
    Q_INIT_RESOURCE(gui);
}

namespace korvel {

namespace {

QString resourceText(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

QWebEngineScript PageScripts::bridge(const QUrl& clientOrigin, const QUrl& signInOrigin) {
    initGuiResources();
    QString source = resourceText(QStringLiteral(":/korvel/bridge.js"));
    source.replace(QLatin1String("@ORIGIN@"), clientOrigin.toString(QUrl::RemovePath));
    source.replace(QLatin1String("@SIGN_IN_ORIGIN@"), signInOrigin.toString(QUrl::RemovePath));
#ifdef Q_OS_WIN
    source.replace(QLatin1String("@PLATFORM@"), QLatin1String("windows"));
#else
    source.replace(QLatin1String("@PLATFORM@"), QLatin1String("linux"));
#endif
    source.replace(QLatin1String("@QWEBCHANNEL@"),
                   resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")));

    QWebEngineScript script;
    script.setName(QStringLiteral("korvel-bridge"));
    script.setSourceCode(source);
    // DocumentCreation runs the script before any page script. MainWorld puts it in the page's own
    // JavaScript context, so page code can reach it. Subframes get no copy.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace korvel
