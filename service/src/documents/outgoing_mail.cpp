/*
 * Builds a plain-text mail with GMime and serializes it. The headers come from OutgoingMail, and
 * the Date comes from sent_at_ms. The Message-ID is generated under the sender's domain, and
 * Auto-Submitted is added only for automatic answers. The single UTF-8 text/plain body is written
 * with CRLF line endings. Owned and OwnedBy release the GMime and GLib objects on every exit,
 * including the throw.
 */
#include "documents/outgoing_mail.h"

#include "documents/gmime_objects.h"

#include <stdexcept>

namespace korvel::documents {

using gmime::Owned;
using gmime::OwnedBy;

namespace {
std::string domain_of(const std::string& mailbox) {
    const auto at = mailbox.rfind('@');
    return at == std::string::npos ? std::string("localhost") : mailbox.substr(at + 1);
}
} // namespace

std::string write_mail(const OutgoingMail& mail) {
    gmime::initialise_once();
    Owned<GMimeMessage> message(g_mime_message_new(TRUE));
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, mail.from_name.c_str(),
                               mail.from.c_str());
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, nullptr, mail.to.c_str());
    g_mime_message_set_subject(message.get(), mail.subject.c_str(), "utf-8");
    const OwnedBy<GDateTime, g_date_time_unref> date(
        g_date_time_new_from_unix_utc(mail.sent_at_ms / 1000));
    g_mime_message_set_date(message.get(), date.get());
    const OwnedBy<char, g_free> id(g_mime_utils_generate_message_id(domain_of(mail.from).c_str()));
    g_mime_message_set_message_id(message.get(), id.get());
    if (mail.auto_replied) {
        g_mime_object_set_header(GMIME_OBJECT(message.get()), "Auto-Submitted", "auto-replied",
                                 nullptr);
    }

    Owned<GMimeTextPart> body(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_text(body.get(), mail.text.c_str());
    g_mime_text_part_set_charset(body.get(), "utf-8");
    // Picks an encoding under which the body fits 7-bit transport, so non-ASCII UTF-8 text is
    // encoded rather than sent raw.
    g_mime_part_set_content_encoding(GMIME_PART(body.get()),
                                     g_mime_part_get_best_content_encoding(
                                         GMIME_PART(body.get()), GMIME_ENCODING_CONSTRAINT_7BIT));
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(body.get()));

    const OwnedBy<GMimeFormatOptions, g_mime_format_options_free> format(
        g_mime_format_options_new());
    g_mime_format_options_set_newline_format(format.get(), GMIME_NEWLINE_FORMAT_DOS);
    const OwnedBy<char, g_free> text(
        g_mime_object_to_string(GMIME_OBJECT(message.get()), format.get()));
    if (!text) {
        throw std::runtime_error("the mail cannot be written");
    }
    // The text is copied into the std::string before OwnedBy frees GMime's buffer.
    return text.get();
}

} // namespace korvel::documents
