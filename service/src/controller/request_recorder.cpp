/*
 * Keeps a bounded, mutex-guarded list of request summaries. record appends the method, the path,
 * whether an Authorization header was present, and four application headers. entries returns a
 * JSON array copy, and clear empties the list.
 */
#include "controller/request_recorder.h"

namespace korvel::controller {

namespace {
constexpr std::size_t kept_entries = 5000;
}

void RequestRecorder::record(const httplib::Request& req) {
    nlohmann::json entry = {{"method", req.method},
                            {"path", req.path},
                            {"authorization", req.has_header("Authorization")}};
    for (const char* header : {"X-Application-Version", "X-Application-Platform", "X-Machine-ID",
                               "X-Override-Tenant-Id"}) {
        // An absent header is stored as null, so it stays distinguishable from one sent empty.
        entry[header] = req.has_header(header) ? nlohmann::json(req.get_header_value(header))
                                               : nlohmann::json();
    }
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    // Past 5000 entries the oldest is dropped, keeping memory bounded.
    if (entries_.size() > kept_entries) {
        entries_.pop_front();
    }
}

nlohmann::json RequestRecorder::entries() const {
    std::lock_guard lock(mutex_);
    return nlohmann::json(entries_);
}

void RequestRecorder::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace korvel::controller
