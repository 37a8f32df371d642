#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>

namespace korvel::controller {

// The application headers of each /api request, kept for the end-to-end tests.
class RequestRecorder {
public:
    void record(const httplib::Request& req);
    nlohmann::json entries() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<nlohmann::json> entries_;
};

} // namespace korvel::controller
