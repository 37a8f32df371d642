/*
 * Checks that the bridge features between them handle each operation granted to the main window
 * exactly once, and that the machine id depends only on the application id. Every feature is built
 * with the least it needs, because only its operation list is read.
 */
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

// A granted operation without a handler would fail at run time. Features may handle more than
// window main is granted: the grant follows what the client calls, not what the host can do.
TEST(BridgeFeatures, HandleEveryGrantedOperationOnce) {
    QNetworkAccessManager network;
    const HostConfig config;
    const AppInfoBridge app(config);
    const FilesBridge files;
    const TransfersBridge transfers(&network, AddressPolicy(false));
    const ShellBridge shell;
    const DialogsBridge dialogs;
    // An empty callback suffices: the process feature is never asked to act here.
    const ProcessBridge process([] {});
    const MachineBridge machine(config.identifier);
    // Built with a null first argument, since only its operation list is read.
    const UpdaterBridge updater(nullptr, config.version);
    QSet<QString> handled;
    for (const BridgeFeature* feature : std::initializer_list<const BridgeFeature*>{
             &app, &files, &transfers, &shell, &dialogs, &process, &machine, &updater}) {
        for (const QString& operation : feature->operations()) {
            // An operation listed by two features fails here and names the operation.
            EXPECT_FALSE(handled.contains(operation)) << operation.toStdString() << " twice";
            handled.insert(operation);
        }
    }
    const QSet<QString> granted = PermissionSet::mainWindow().operations(QStringLiteral("main"));
    EXPECT_FALSE(granted.isEmpty());
    // QSet::contains with a set is a subset test: every granted operation must appear among the
    // handled ones.
    EXPECT_TRUE(handled.contains(granted)) << "a granted operation has no handler";
}

TEST(MachineBridge, IdIsStableAndSpecificToTheApplication) {
    const QString id = MachineBridge::machineUid(QStringLiteral("com.Silvanor.korvel.morva"));
    // The id has a fixed length of 36, is the same on each call for one application id, and
    // differs for another one.
    ASSERT_EQ(id.size(), 36);
    EXPECT_EQ(id, MachineBridge::machineUid(QStringLiteral("com.Silvanor.korvel.morva")));
    EXPECT_NE(id, MachineBridge::machineUid(QStringLiteral("another.app")));
}

} // namespace korvel
