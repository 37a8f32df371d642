#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvel::service {

// A fixed number of worker threads taking ids off one queue, so long work (extraction) never
// runs on, or multiplies with, the HTTP threads. An id queued twice while waiting runs once.
class ProcessingQueue {
public:
    ProcessingQueue(int workers, std::function<void(const std::string&)> work);
    ~ProcessingQueue();
    ProcessingQueue(const ProcessingQueue&) = delete;

    void push(const std::string& id);
    // Blocks until nothing is queued or running.
    void wait_idle();

private:
    void run();

    std::function<void(const std::string&)> work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> waiting_;
    int running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace korvel::service
