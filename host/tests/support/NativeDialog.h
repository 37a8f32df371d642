#pragma once

#include <QString>

/// The host's own dialogs driven as the user would, with the keyboard on the test's display.
namespace nativeDialog {

/// The id of the visible window whose title matches `title`, or empty after `timeoutMs`.
QString waitForWindow(const QString& title, int timeoutMs = 10000);

/// Types `typed` (if any) into the dialog titled `title`, presses `key` and waits until the
/// dialog has gone. Answers false if it never showed, never took the keyboard or never went.
bool answer(const QString& title, const QString& key, const QString& typed = {});

} // namespace nativeDialog
