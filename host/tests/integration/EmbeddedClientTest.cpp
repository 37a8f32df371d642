#include "HostProcess.h"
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

} // namespace
