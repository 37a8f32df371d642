/*
 * Turns the text of one received mail into documents for the business units it is addressed to.
 * The message is parsed, and its recipients are matched to units that read their inbox in one
 * database read. Each attachment is inspected once, then stored for every unit through the invoice
 * service, within an hourly allowance per unit and sender. Documents are keyed by the mail's hash
 * and the attachment's place in it, so reading the same mail again names the same documents.
 * Notifications and at most one automatic reply follow once every unit is done, and the gathered
 * limits and skips decide the outcome.
 */
#include "service/integrations/mail_intake.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/text.h"
#include "documents/document_error.h"
#include "documents/file_name.h"
#include "documents/file_type.h"
#include "documents/mail_message.h"
#include "store/business_unit_store.h"
#include "store/tenant_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace korvel::service {

namespace {

using nlohmann::json;

// ASCII lowercase only; the cast to unsigned char keeps bytes above 0x7f from reaching
// std::tolower as negative values.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    // The length runs from the first to the last non-blank character inclusive, e.g. "  no \r\n"
    // gives first 2, last 3, so substr(2, 2) is "no"; all-blank text gives "".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Header text from outside goes into JSON records; anything that is not UTF-8 is dropped.
std::string readable(const std::string& text, std::size_t characters) {
    return text::valid_utf8(text) ? text::first_characters(text, characters) : std::string();
}

// Addresses that answer on behalf of a system, never a person (RFC 3834, section 2).
bool is_system_sender(const std::string& address) {
    static const std::array<std::string_view, 6> names = {
        "mailer-daemon", "postmaster", "noreply", "no-reply", "donotreply", "do-not-reply"};
    // The local part is everything before the first '@'; with no '@' the whole address is used.
    // E.g. "List-Request@x" becomes "list-request", which matches by its "-request" ending.
    const std::string local = lower(address.substr(0, address.find('@')));
    return std::find(names.begin(), names.end(), local) != names.end() ||
           local.rfind("owner-", 0) == 0 || local.ends_with("-request");
}

// Each part is added after "; ", e.g. joined("a", {"b", "c"}) is "a; b; c"; with no parts the text
// comes back unchanged.
std::string joined(std::string text, const std::vector<std::string>& parts) {
    for (const auto& part : parts) {
        text += "; " + part;
    }
    return text;
}

// An unsupported type gets a fixed phrase; any other kind of error carries its own message.
std::string reason_of_refusal(const documents::DocumentError& error) {
    return error.kind == documents::DocumentError::Kind::UnsupportedType
               ? "not a type Korvel reads"
               : std::string("unreadable: ") + error.what();
}

} // namespace

bool MailIntake::may_answer(const documents::MailMessage& message,
                            const std::string& sender) const {
    // Auto-Submitted that is absent or "no" allows an answer; any other value, such as an
    // auto-reply, refuses it. Headers are compared trimmed and lowercased.
    const std::string auto_submitted = lower(trimmed(message.auto_submitted));
    const std::string precedence = lower(trimmed(message.precedence));
    // A sender holding CR, LF or any other control character is refused, so no such address
    // reaches the mailer.
    const bool controls = std::any_of(sender.begin(), sender.end(),
                                      [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    if (sender.empty() || controls || (!auto_submitted.empty() && auto_submitted != "no") ||
        precedence == "bulk" || precedence == "list" || precedence == "junk" ||
        message.has_list_id || is_system_sender(sender)) {
        return false;
    }
    // The domain is what follows the last '@' and is compared case-insensitively; a sender with no
    // '@' skips this check.
    const auto at = sender.rfind('@');
    if (at != std::string::npos &&
        lower(sender.substr(at + 1)) == lower(context_.settings.service_mail_domain)) {
        return false; // one of our own mailboxes: answering could start a loop
    }
    return true;
}

MailOutcome MailIntake::handle(const std::string& text) {
    // Filled by parse_mail with how many attachments were past kMaxFileBytes.
    std::size_t oversized = 0;
    documents::MailMessage message;
    try {
        // A mail that cannot be parsed is returned as Failed rather than thrown, so it is not
        // queued to be read again.
        message = documents::parse_mail(text, kMaxFileBytes, kAttachmentsPerMail, &oversized);
    } catch (const std::runtime_error& error) {
        return {MailOutcome::Result::Failed, error.what(), {}};
    }

    // Each unit once, however many of its headers name it.
    std::map<std::string, store::BusinessUnit> units;
    // Keeps only the last refusing mailbox; used only when no unit takes the mail.
    std::string refused;
    // The map is keyed by aggregate_id and emplace keeps the first entry, so a unit named by
    // several recipients is handled once.
    context_.db.read([&](store::Connection& c) {
        for (const auto& recipient : message.recipients) {
            auto unit = store::business_unit_store::find_by_inbox(c, recipient);
            if (!unit) {
                continue;
            }
            // A mailbox that exists but whose unit does not read it, whose unit is inactive, or
            // whose tenant is inactive refuses the mail.
            if (!unit->read_inbox || !unit->active ||
                !store::tenant_store::is_active(c, unit->tenant_id)) {
                refused = "the import mailbox " + recipient + " is not read";
                continue;
            }
            units.emplace(unit->aggregate_id, std::move(*unit));
        }
    });
    if (units.empty()) {
        return {MailOutcome::Result::Ignored,
                refused.empty() ? "addressed to no import mailbox" : refused,
                {}};
    }

    // The envelope sender when the receiving server gave one: From is whatever the sender wrote.
    const std::string sender = readable(
        lower(message.envelope_sender.empty() ? message.from : message.envelope_sender), 320);
    // What passed a limit: the mail goes to failed/, and each unit's log says so.
    std::vector<std::string> over_limits;
    const auto report = [&](const store::BusinessUnit& unit, const std::string& reason) {
        log::warn("Received mail refused past a limit", {{"business_unit_id", unit.aggregate_id},
                                                         {"tenant_id", unit.tenant_id},
                                                         {"sender", sender},
                                                         {"reason", reason}});
    };
    // Attachments past kAttachmentsPerMail make the whole mail Failed later, even though the first
    // ones are still stored.
    if (message.files_past_the_limit > 0) {
        over_limits.push_back(std::to_string(message.files_past_the_limit) +
                              " attachments past the " + std::to_string(kAttachmentsPerMail) +
                              " read of one mail");
        for (const auto& [unit_id, unit] : units) {
            report(unit, over_limits.back());
        }
    }

    std::vector<std::string> skipped;
    std::vector<std::size_t> usable;
    // Inspection runs once for all units; usable keeps the indices into message.files, so the
    // document key below still names the attachment's real position.
    for (std::size_t i = 0; i < message.files.size(); ++i) {
        try {
            invoices_.inspect(message.files[i].bytes);
            usable.push_back(i);
        } catch (const documents::DocumentError& error) {
            skipped.push_back(readable(message.files[i].name, 200) + ": " +
                              reason_of_refusal(error));
        }
    }
    if (oversized > 0) {
        skipped.push_back(std::to_string(oversized) + " larger than 35 MiB");
    }

    const std::string from = readable(message.from, 320);
    // from_email is null when From is empty or not UTF-8.
    const json source = {{"type", "EMAIL"},
                         {"from_email", from.empty() ? json(nullptr) : json(from)},
                         {"subject", readable(message.subject, 998)},
                         {"created_at", clock::iso8601(clock::now_ms())}};
    // The key of a file is its mail's content and its place in it: the same file read again
    // after a stop names the same document.
    const std::string mail_key = "mail:" + crypto::sha256_hex(text);
    MailOutcome outcome{MailOutcome::Result::Processed, "", {}};
    std::vector<std::string> created;
    std::vector<std::string> answered_names;
    for (const auto& [unit_id, unit] : units) {
        bool answers = false;
        context_.db.read([&](store::Connection& c) {
            const auto tenant = store::tenant_store::find(c, unit.tenant_id);
            // A copy: the tenant's side of the choice is a temporary.
            const json settings = NotificationService::effective(
                unit.notification_configuration,
                tenant ? tenant->notification_configuration : json());
            // With no tenant found, only the unit's own configuration counts; the reply is wanted
            // only when the result is an object with the flag true.
            answers = settings.is_object() && settings.value("auto_response_new_document", false);
        });
        std::size_t past_the_hour = 0;
        for (const std::size_t i : usable) {
            // The allowance is taken before storing, so a file refused by the API, or one already
            // stored on an earlier reading, still uses one of the unit's 50 for this sender.
            if (!documents_.take(unit_id + "\n" + sender, clock::now_ms())) {
                ++past_the_hour;
                continue;
            }
            const auto& file = message.files[i];
            const std::string name = readable(file.name, 400);
            try {
                const auto receipt = invoices_.receive_mail(unit, file.bytes, name, source,
                                                            mail_key + ":" + std::to_string(i));
                outcome.documents.push_back(receipt.id);
                // Documents that already existed are listed in the outcome but neither notified
                // nor named in the reply.
                if (receipt.created) {
                    created.push_back(receipt.id);
                    if (answers) {
                        answered_names.push_back(documents::safe_file_name(name));
                    }
                }
            } catch (const ApiError& refusal) {
                // Refused as the API would refuse it (an image bomb, a password PDF).
                skipped.push_back(name + ": " + refusal.what());
            }
        }
        // Each unit that hit the allowance adds its own entry and its own log line.
        if (past_the_hour > 0) {
            over_limits.push_back(std::to_string(past_the_hour) + " documents past the " +
                                  std::to_string(kDocumentsPerSenderAndUnitPerHour) +
                                  " one sender may send a unit in an hour");
            report(unit, over_limits.back());
        }
    }
    // Sent only after every unit is handled; an exception from receive_mail other than ApiError
    // leaves this function before any are sent.
    for (const auto& id : created) {
        notifications_.document_received(id);
    }
    if (!answered_names.empty()) {
        answer(message, answered_names);
    }
    // Limits come first: any limit passed makes the mail Failed, with the skips appended.
    // Otherwise no document means Ignored, and skips alongside documents keep it Processed with a
    // reason, e.g. "some attachments skipped; a.zip: not a type Korvel reads".
    if (!over_limits.empty()) {
        over_limits.insert(over_limits.end(), skipped.begin(), skipped.end());
        outcome.result = MailOutcome::Result::Failed;
        outcome.reason = joined("refused past the limits", over_limits);
    } else if (outcome.documents.empty()) {
        return {MailOutcome::Result::Ignored, joined("no attachment Korvel reads", skipped), {}};
    } else if (!skipped.empty()) {
        outcome.reason = joined("some attachments skipped", skipped);
    }
    return outcome;
}

void MailIntake::answer(const documents::MailMessage& message,
                        const std::vector<std::string>& names) {
    // Only to the envelope sender: Reply-To and From are whatever the sender chose to write, so
    // answering them would send this mail's subject and file names wherever a forger likes.
    const std::string sender = readable(message.envelope_sender, 320);
    if (!may_answer(message, sender)) {
        log::info("No automatic reply to this mail", {{"sender", sender}});
        return;
    }
    // Keyed by the lowercased address and taken before sending, so a failed send still uses this
    // hour's one reply.
    if (!replies_.take(lower(sender), clock::now_ms())) {
        log::info("No automatic reply to this mail: one went to this sender within the hour",
                  {{"sender", sender}});
        return;
    }
    const std::string subject = readable(message.subject, 200);
    // Lines end in CRLF, as mail text requires.
    std::string body = "Korvel received your message" +
                       (subject.empty() ? std::string() : " \"" + subject + "\"") +
                       " and these documents:\r\n";
    for (const auto& name : names) {
        body += "- " + name + "\r\n";
    }
    // A failed send is only logged, so the stored documents still leave the mail Processed.
    try {
        mail_.send(sender, "auto_response", body);
    } catch (const std::exception& error) {
        log::error("Automatic reply failed", {{"to", sender}, {"error", error.what()}});
    }
}

} // namespace korvel::service
