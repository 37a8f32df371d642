#pragma once

#include <cstdint>
#include <string>

namespace korvel::documents {

// A plain-text mail the service sends to a person.
struct OutgoingMail {
    std::string from; // a mailbox, e.g. noreply@inbox.korvel.example
    std::string from_name;
    std::string to;
    std::string subject;
    std::string text; // UTF-8
    std::int64_t sent_at_ms = 0;
    // An automatic answer says so (RFC 3834), so that the other side's responders do not answer it.
    bool auto_replied = false;
};

// The RFC 5322 message of `mail`, lines ending in CRLF: Date, From, To, Subject, Message-ID,
// MIME-Version and a text/plain part in UTF-8 with the transfer encoding its text needs.
std::string write_mail(const OutgoingMail& mail);

} // namespace korvel::documents
