#include "NativeDialog.h"

#include "HostProcess.h"
#include "Wait.h"

namespace nativeDialog {

namespace {

bool isVisible(const QString& title, const QString& window) {
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), title})
        .split(QLatin1Char('\n'))
        .contains(window);
}

} // namespace

QString waitForWindow(const QString& title, int timeoutMs) {
    QString window;
    waitUntil(
        [&] {
            window = runTool(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), title})
                         .section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        },
        timeoutMs);
    return window;
}

bool answer(const QString& title, const QString& key, const QString& typed) {
    const QString window = waitForWindow(title);
    // Keys go to the focused window through the server's own input (not sent to one window):
    // a key sent to a window that its press closes never has its release reach the server,
    // which then repeats it for the rest of the display's life, into the next tests' hosts.
    const auto holdsFocus = [&] {
        return runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}) == window;
    };
    if (window.isEmpty() || !waitUntil(holdsFocus, 10000)) {
        return false;
    }
    if (!typed.isEmpty()) {
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), typed});
    }
    // A key can still go astray (a file dialog's completer takes the first Return), so it is
    // pressed again, but only after the dialog had ample time to act on the last one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
        if (waitUntil([&] { return !isVisible(title, window); }, 3000)) {
            return true;
        }
    }
    return false;
}

} // namespace nativeDialog
