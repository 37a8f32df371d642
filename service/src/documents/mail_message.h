#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::documents {

// A file carried by a mail: an attachment, or an inline part with a file name. `name` is as the
// sender wrote it (never a path on this machine); `bytes` are decoded from the transfer encoding.
struct MailFile {
    std::string name;
    std::string bytes;
};

// What the service reads of a received RFC 5322 message. Addresses are as written (case kept).
struct MailMessage {
    std::string message_id;
    std::string subject;
    std::string from; // the first mailbox of From, or empty
    // To, Cc, Delivered-To and X-Original-To, in that order.
    std::vector<std::string> recipients;
    // Headers that say whether an automatic answer may go back (RFC 3834).
    std::string auto_submitted;
    std::string precedence;
    bool has_list_id = false;
    // The mailbox of Return-Path: the envelope sender, which the receiving server wrote, not the
    // sender. Empty for none or the null path `<>`.
    std::string envelope_sender;
    std::vector<MailFile> files;
    std::size_t files_past_the_limit = 0;
};

// Throws std::runtime_error when the text is no mail message. Parts larger than
// `max_file_bytes` once decoded are left out of `files`; `oversized` counts them. Files past the
// first `max_files` are not decoded; `files_past_the_limit` counts them.
MailMessage parse_mail(std::string_view text, std::size_t max_file_bytes, std::size_t max_files,
                       std::size_t* oversized = nullptr);

} // namespace korvel::documents
