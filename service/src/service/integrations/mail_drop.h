#pragma once

#include "service/integrations/mail_intake.h"
#include "service/periodic.h"

#include <chrono>
#include <filesystem>

namespace korvel::service {

struct MailDropSettings {
    std::filesystem::path folder;
    std::chrono::milliseconds interval{5000};
};

// The folder where received mail is put, one RFC 5322 message per `*.eml` file, by whatever
// receives it. A thread reads it every `interval`; each message, once handled, moves to
// `processed/`, `ignored/` or `failed/` beside it. A message whose documents could not be stored
// stays and is read again next time.
class MailDrop {
public:
    MailDrop(MailIntake& intake, MailDropSettings settings);

    // Handles every message in the folder now; returns how many were put away.
    int read_folder();

private:
    void handle_file(const std::filesystem::path& file);

    MailIntake& intake_;
    MailDropSettings settings_;
    Periodic watcher_; // last: it stops before what it reads goes
};

} // namespace korvel::service
