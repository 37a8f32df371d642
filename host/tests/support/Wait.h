#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

/// Turns the event loop until `done()` holds or `timeoutMs` have passed.
template <class Pred> bool waitUntil(Pred done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
