#include "service/integrations/mail_drop.h"

#include "core/log.h"

#include <algorithm>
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

// Beside the earlier ones of the same name, never over them.
void put_away(const fs::path& file, const fs::path& folder) {
    fs::create_directories(folder);
    fs::path target = folder / file.filename();
    for (int n = 1; fs::exists(target); ++n) {
        target = folder / (file.stem().string() + "-" + std::to_string(n) + ".eml");
    }
    fs::rename(file, target);
}

} // namespace

MailDrop::MailDrop(MailIntake& intake, MailDropSettings settings)
    : intake_(intake), settings_(std::move(settings)),
      watcher_("mail drop", settings_.interval, [this] { read_folder(); }) {
    log::info("Mail drop folder read",
              {{"folder", settings_.folder.string()}, {"every_ms", settings_.interval.count()}});
}

int MailDrop::read_folder() {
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
    if (fs::file_size(file) <= kMaxMailBytes) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) {
            throw std::runtime_error("cannot read the file");
        }
        outcome = intake_.handle(text.str());
    }
    put_away(file, settings_.folder / folder_of(outcome.result));
    nlohmann::json fields = {{"file", file.filename().string()},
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
