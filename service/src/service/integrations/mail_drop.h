#pragma once

#include "service/integrations/mail_intake.h"
#include "service/periodic.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>

namespace korvel::service {

struct MailDropSettings {
    std::filesystem::path folder;
    std::chrono::milliseconds interval{5000};
};

// The folder where received mail is put, one RFC 5322 message per `*.eml` file, by whatever
// receives it. A thread reads it every `interval`. A message moves to `processing/` before it is
// handled and from there to `processed/`, `ignored/` or `failed/` (with `NAME.reason` beside it)
// once handled. A message whose documents could not be stored goes back to be read again next
// time; one still in `processing/` when the service starts was being handled when it stopped,
// perhaps because of that very message, and goes to `failed/` unread.
class MailDrop {
public:
    MailDrop(MailIntake& intake, MailDropSettings settings);

    // Handles every message in the folder now; returns how many were put away.
    int read_folder();

    // For the test endpoints only: the next message ends the process while it is handled, as a
    // crash in its handling would.
    void end_process_at_next_message() { end_process_ = true; }

private:
    void put_aside_unfinished();
    void handle_file(const std::filesystem::path& file);

    MailIntake& intake_;
    MailDropSettings settings_;
    std::once_flag unfinished_;
    std::atomic<bool> end_process_ = false;
    Periodic watcher_; // last: it stops before what it reads goes
};

} // namespace korvel::service
