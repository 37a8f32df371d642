/*
 * Records each outgoing mail under a single lock. When a mailbox folder is set, send first writes
 * the mail as an .eml file through write_file, then logs the recipient, the kind and the file, and
 * finally keeps the message, including its secret code, in memory for messages() to return. If the
 * file cannot be written, send throws before it logs or records anything.
 */
#include "standins/outbox.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/log.h"
#include "documents/outgoing_mail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace korvel::standins {

namespace {
// Any kind not listed here, such as a confirmation code, gets the confirmation-code subject.
std::string subject_of(const std::string& kind) {
    if (kind == "temporary_password") {
        return "Your temporary Korvel password";
    }
    if (kind == "reset_password") {
        return "Your Korvel password reset code";
    }
    if (kind == "new_document") {
        return "New document received in Korvel";
    }
    if (kind == "daily_summary") {
        return "Korvel daily summary";
    }
    if (kind == "auto_response") {
        return "Your documents were received by Korvel";
    }
    if (kind == "duplicate_invoice") {
        return "Duplicate invoice detected in Korvel";
    }
    if (kind == "document_rejected") {
        return "Document rejected automatically in Korvel";
    }
    return "Your Korvel confirmation code";
}
} // namespace

std::filesystem::path Outbox::write_file(const std::string& to, const std::string& kind,
                                         const std::string& secret, std::size_t number) const {
    // Creates the folder when it is missing and then resets its mode to owner read, write and
    // search only, replacing any other bits.
    std::filesystem::create_directories(*folder_);
    std::filesystem::permissions(*folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // Combines the time in milliseconds, the message's index and its kind, for example
    // "1700000000000-3-reset_password.eml", so two mails within the same millisecond still get
    // different names.
    const auto file = *folder_ / (std::to_string(clock::now_ms()) + "-" + std::to_string(number) +
                                  "-" + kind + ".eml");
    const std::string text = documents::write_mail({.from = sender_,
                                                    .from_name = "Korvel",
                                                    .to = to,
                                                    .subject = subject_of(kind),
                                                    .text = secret,
                                                    .sent_at_ms = clock::now_ms(),
                                                    .auto_replied = kind == "auto_response"});
    // O_EXCL makes the open fail if the file already exists, and mode 0600 keeps the secret
    // readable by the owner only.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A short write counts as a failure, just like a failed open; the descriptor is closed before
    // throwing.
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("cannot write the mail file " + file.string());
    }
    ::close(fd);
    return file;
}

void Outbox::send(const std::string& to, const std::string& kind, const std::string& secret) {
    // The lock is held across write_file, so the index taken from messages_.size() is unique for
    // each mail.
    std::lock_guard lock(mutex_);
    nlohmann::json logged = {{"to", to}, {"kind", kind}};
    if (folder_) {
        logged["file"] = write_file(to, kind, secret, messages_.size()).string();
    }
    // The log entry carries only the recipient, the kind and the file path, never the secret.
    log::info("Mail sent", logged);
    messages_.push_back({{"to", to},
                         {"kind", kind},
                         {"code", secret},
                         {"sent_at", clock::iso8601(clock::now_ms())}});
}

// Returns a copy taken under the lock, so callers can iterate it while other threads keep sending.
nlohmann::json Outbox::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

} // namespace korvel::standins
