#pragma once

#include "service/outside_systems.h"

#include <mutex>
#include <set>
#include <string>

namespace korvel::standins {

// OpPIS's users, by e-mail address (compared without regard to case).
class Oppis : public service::Oppis {
public:
    bool knows_user(const std::string& email) const override;
    void add_user(const std::string& email);

private:
    mutable std::mutex mutex_;
    std::set<std::string> users_;
};

} // namespace korvel::standins
