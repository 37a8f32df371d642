#include "HostProcess.h"
#include "TestHttpServer.h"
#include "Wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The product's own web build, as embedded in build/host/korvel, in the engine of the host.
TEST(EmbeddedClient, BootsInTheHostWithoutScriptErrors) {
    QTemporaryDir home;
    HostProcess host(home.path(), QStringLiteral(KORVEL_REAL_HOST));
    ASSERT_TRUE(host.start()) << host.output().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            return host
                .eval("document.querySelector('#app') && "
                      "document.querySelector('#app').children.length > 0")
                .toBool();
        },
        20000));
    EXPECT_EQ(host.eval("location.origin").toString(), "korvel://app");
    EXPECT_EQ(host.eval("window.__KORVEL_HOST__.invoke('readAppVersion', {})").toString(),
              KORVEL_VERSION);
    EXPECT_TRUE(host.windowVisible());
    const QString output = host.output();
    EXPECT_FALSE(output.contains("Uncaught")) << output.toStdString();
}

// Settles with what `body` returns, or 'blocked' when it throws, run from a timer of the page.
QString later(const char* body) {
    return QStringLiteral("new Promise(done => setTimeout(() => { try { done((() => { %1 })()); } "
                          "catch { done('blocked'); } }))")
        .arg(QLatin1String(body));
}

// A script injected into the client can neither run more script of its own making nor talk to
// addresses the client does not use.
TEST(EmbeddedClient, RunsUnderAContentSecurityPolicy) {
    QTemporaryDir home;
    HostProcess host(home.path(), QStringLiteral(KORVEL_REAL_HOST));
    ASSERT_TRUE(host.start()) << host.output().toStdString();
    TestHttpServer elsewhere;
    elsewhere.set("/x.js", {200, "window.__loaded = 'ran'", "text/javascript"});
    elsewhere.set("/data", {200, "{}", "application/json"});

    struct Case {
        const char* what;
        QString script; // settles with 'ran' or 'blocked'
    };
    const Case cases[] = {
        // Later, from a timer: DevTools lets code it evaluates itself use eval.
        {"eval", later("return eval(\"'ran'\");")},
        {"new Function", later("return new Function(\"return 'ran'\")();")},
        {"inline script", R"(new Promise(done => {
             window.__inline = 'blocked';
             const s = document.createElement('script');
             s.textContent = "window.__inline = 'ran'";
             document.head.append(s);
             setTimeout(() => done(window.__inline), 300);
         }))"},
        {"script of another origin", QStringLiteral(R"(new Promise(done => {
             const s = document.createElement('script');
             s.src = '%1';
             s.onload = () => done(window.__loaded);
             s.onerror = () => done('blocked');
             document.head.append(s);
         }))")
                                         .arg(elsewhere.url("/x.js"))},
        {"connection to another origin",
         QStringLiteral("fetch('%1').then(() => 'ran', () => 'blocked')")
             .arg(elsewhere.url("/data"))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host.eval(c.script).toString(), "blocked") << c.what;
    }
    EXPECT_EQ(elsewhere.hits("/x.js") + elsewhere.hits("/data"), 0);
    // The host's own bridge is not the page's script and keeps working.
    EXPECT_EQ(host.eval("window.__KORVEL_HOST__.invoke('readAppVersion', {})").toString(), "1.9.4");
}

} // namespace
