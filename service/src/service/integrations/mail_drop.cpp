#include "service/integrations/mail_drop.h"

#include "core/log.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvel::service {

namespace {

namespace fs = std::filesystem;

// One file of the largest size in Base64, with room for the headers and the text of the mail.
constexpr std::uintmax_t kMaxMailBytes = (kMaxFileBytes + 2) / 3 * 4 + 1024 * 1024;

const char* folder_of(MailOutcome::Result result) {
    switch (result) {
    case MailOutcome::Result::Processed:
        return "processed";
    case MailOutcome::Result::Ignored:
        return "ignored";
    case MailOutcome::Result::Failed:
        break;
    }
    return "failed";
}

bool is_mail_file(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A link could point anywhere on this machine; a dot file is one still being written.
    return entry.is_regular_file() && !entry.is_symlink() && extension == ".eml" &&
           name.front() != '.';
}

// Beside the earlier ones of the same name, never over them; answers where it went. A reason is
// written beside it first, so whoever finds the mail there finds why.
fs::path put_away(const fs::path& file, const fs::path& folder, const std::string& reason = "") {
    fs::create_directories(folder);
    const std::string stem = file.stem().string();
    fs::path target = folder / file.filename();
    for (int n = 1; fs::exists(target); ++n) {
        target = folder / (stem + "-" + std::to_string(n) + ".eml");
    }
    if (!reason.empty()) {
        std::ofstream(target.string() + ".reason", std::ios::binary) << reason << "\n";
    }
    fs::rename(file, target);
    return target;
}

} // namespace

MailDrop::MailDrop(MailIntake& intake, MailDropSettings settings)
    : intake_(intake), settings_(std::move(settings)),
      watcher_("mail drop", settings_.interval, [this] { read_folder(); }) {
    log::info("Mail drop folder read",
              {{"folder", settings_.folder.string()}, {"every_ms", settings_.interval.count()}});
}

void MailDrop::put_aside_unfinished() {
    const fs::path processing = settings_.folder / "processing";
    if (!fs::is_directory(processing)) {
        return;
    }
    const std::string reason = "its handling did not finish: the service stopped while reading it";
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(processing)) {
        if (is_mail_file(entry)) {
            left.push_back(entry.path());
        }
    }
    for (const auto& file : left) {
        const fs::path failed = put_away(file, settings_.folder / "failed", reason);
        log::warn("Received mail put aside",
                  {{"file", failed.filename().string()}, {"result", "failed"}, {"reason", reason}});
    }
}

int MailDrop::read_folder() {
    std::call_once(unfinished_, [this] { put_aside_unfinished(); });
    fs::create_directories(settings_.folder);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(settings_.folder)) {
        if (is_mail_file(entry)) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end()); // in the order they were named, often their arrival
    int handled = 0;
    for (const auto& file : files) {
        try {
            handle_file(file);
            ++handled;
        } catch (const std::exception& error) {
            // Left where it is, to be read again: nothing of it is lost.
            log::error("Received mail not handled",
                       {{"file", file.filename().string()}, {"error", error.what()}});
        }
    }
    return handled;
}

void MailDrop::handle_file(const fs::path& file) {
    MailOutcome outcome{MailOutcome::Result::Failed, "larger than the largest mail read", {}};
    fs::path mail = file;
    if (fs::file_size(file) <= kMaxMailBytes) {
        // Out of the folder before it is read, so that whatever happens while it is handled it
        // is never read twice.
        mail = put_away(file, settings_.folder / "processing");
        try {
            std::ifstream in(mail, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            if (!in) {
                throw std::runtime_error("cannot read the file");
            }
            if (end_process_.exchange(false)) {
                std::_Exit(70);
            }
            outcome = intake_.handle(text.str());
        } catch (...) {
            put_away(mail, settings_.folder); // its documents could not be stored: read again
            throw;
        }
    }
    const bool failed = outcome.result == MailOutcome::Result::Failed;
    const fs::path target =
        put_away(mail, settings_.folder / folder_of(outcome.result), failed ? outcome.reason : "");
    nlohmann::json fields = {{"file", target.filename().string()},
                             {"result", folder_of(outcome.result)},
                             {"documents", outcome.documents}};
    if (!outcome.reason.empty()) {
        fields["reason"] = outcome.reason;
    }
    if (outcome.result == MailOutcome::Result::Processed) {
        log::info("Received mail read", fields);
    } else {
        log::warn("Received mail put aside", fields);
    }
}

} // namespace korvel::service
