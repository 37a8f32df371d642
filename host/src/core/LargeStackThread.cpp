#include "LargeStackThread.h"

#include <QThread>

#include <memory>

namespace korvel {

bool runOnLargeStack(std::size_t stackBytes, const std::function<void()>& work) {
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->setStackSize(uint(stackBytes));
    thread->start();
    // A thread that failed to start is neither running nor finished.
    if (!thread->isRunning() && !thread->isFinished()) {
        return false;
    }
    thread->wait();
    return true;
}

} // namespace korvel
