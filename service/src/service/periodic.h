#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace korvel::service {

// Work done on a thread of its own at once and then every `interval`, until destroyed (which
// waits for a round under way). A round that throws is logged; the next comes as usual.
class Periodic {
public:
    Periodic(std::string name, std::chrono::milliseconds interval, std::function<void()> work);
    ~Periodic();
    Periodic(const Periodic&) = delete;
    Periodic& operator=(const Periodic&) = delete;

private:
    void run();

    std::string name_;
    std::chrono::milliseconds interval_;
    std::function<void()> work_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace korvel::service
