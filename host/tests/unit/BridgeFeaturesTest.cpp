#include "AppInfoBridge.h"
#include "DialogsBridge.h"
#include "FilesBridge.h"
#include "MachineBridge.h"
#include "PermissionSet.h"
#include "ProcessBridge.h"
#include "ShellBridge.h"
#include "TransfersBridge.h"
#include "UpdaterBridge.h"

#include <QNetworkAccessManager>
#include <QSet>

#include <gtest/gtest.h>

namespace korvel {

// A granted operation without a handler would fail at run time; a handler that is not
// granted is dead code the page can never reach.
TEST(BridgeFeatures, HandleExactlyTheGrantedOperations) {
    QNetworkAccessManager network;
    const HostConfig config;
    const AppInfoBridge app(config);
    const FilesBridge files;
    const TransfersBridge transfers(&network, AddressPolicy(false));
    const ShellBridge shell;
    const DialogsBridge dialogs;
    const ProcessBridge process([] {});
    const MachineBridge machine(config.identifier);
    const UpdaterBridge updater(nullptr, config.version);
    QSet<QString> handled;
    for (const BridgeFeature* feature : std::initializer_list<const BridgeFeature*>{
             &app, &files, &transfers, &shell, &dialogs, &process, &machine, &updater}) {
        for (const QString& operation : feature->operations()) {
            EXPECT_FALSE(handled.contains(operation)) << operation.toStdString() << " twice";
            handled.insert(operation);
        }
    }
    EXPECT_EQ(handled, PermissionSet::mainWindow().operations(QStringLiteral("main")));
}

TEST(MachineBridge, IdIsStableAndSpecificToTheApplication) {
    const QString id = MachineBridge::machineUid(QStringLiteral("com.Silvanor.korvel.morva"));
    ASSERT_EQ(id.size(), 36);
    EXPECT_EQ(id, MachineBridge::machineUid(QStringLiteral("com.Silvanor.korvel.morva")));
    EXPECT_NE(id, MachineBridge::machineUid(QStringLiteral("another.app")));
}

} // namespace korvel
