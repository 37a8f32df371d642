/*
 * Parses a received mail with GMime into a MailMessage and collects the files it carries. It reads
 * the message id, subject, sender, recipients from To and Cc, delivery headers, auto-reply markers
 * and the envelope sender from the topmost Return-Path. It then walks every MIME part and keeps
 * named or attachment parts, within a count limit and a decoded size limit. The Walk struct
 * carries the limits, counters and nesting depth through GMime's foreach callback, which receives
 * only a void pointer. gmime::initialise_once runs before any other GMime call.
 */
#include "documents/mail_message.h"

#include "documents/gmime_objects.h"

#include <stdexcept>

namespace korvel::documents {

using gmime::Owned;

namespace {

// GMime returns null for an absent value; it becomes an empty string here, so no std::string is
// ever built from a null pointer.
std::string text_of(const char* value) {
    return value ? std::string(value) : std::string();
}

// Every mailbox of a list, groups opened.
void add_mailboxes(InternetAddressList* list, std::vector<std::string>& out) {
    // A null list (the header is absent) adds nothing.
    if (!list) {
        return;
    }
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        // Mailboxes with an empty address are skipped; a group's members are added through
        // recursion, in list order.
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const std::string mailbox =
                text_of(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
            if (!mailbox.empty()) {
                out.push_back(mailbox);
            }
        } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
            add_mailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), out);
        }
    }
}

// Empty when the list is null or holds no mailbox with an address.
std::string first_mailbox(InternetAddressList* list) {
    std::vector<std::string> mailboxes;
    add_mailboxes(list, mailboxes);
    return mailboxes.empty() ? std::string() : mailboxes.front();
}

// `oversized` counts parts dropped for size after decoding; `depth` is how many forwarded messages
// enclose the current part.
struct Walk {
    MailMessage* message;
    std::size_t max_file_bytes;
    std::size_t max_files;
    std::size_t oversized = 0;
    int depth = 0;
};

void collect_file(GMimeObject*, GMimeObject* object, gpointer data) {
    auto& walk = *static_cast<Walk*>(data);
    if (GMIME_IS_MESSAGE_PART(object)) {
        // A mail forwarded as an attachment brings its files along; a few levels are enough.
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        // The top level walks at depth 0, so forwarded mails nested up to three deep are opened,
        // and the files of a fourth level are neither kept nor counted.
        if (inner && walk.depth < 3) {
            ++walk.depth;
            g_mime_message_foreach(inner, collect_file, data);
            --walk.depth;
        }
        return;
    }
    if (!GMIME_IS_PART(object)) {
        return;
    }
    GMimePart* part = GMIME_PART(object);
    const std::string name = text_of(g_mime_part_get_filename(part));
    // A part with neither a file name nor an attachment disposition is body text; an attachment
    // without a name is kept with an empty name.
    if (name.empty() && !g_mime_part_is_attachment(part)) {
        return; // the text of the mail
    }
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content) {
        return;
    }
    // Oversized parts use up slots too. For example, with max_files 2, one kept file and one
    // oversized part, a third file only raises files_past_the_limit.
    if (walk.message->files.size() + walk.oversized >= walk.max_files) {
        ++walk.message->files_past_the_limit; // counted, never decoded
        return;
    }
    Owned<GMimeStream> decoded(g_mime_stream_mem_new());
    // The write decodes the transfer encoding; a part that fails to decode is dropped without
    // being counted anywhere.
    if (g_mime_data_wrapper_write_to_stream(content, decoded.get()) < 0) {
        return;
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded.get()));
    // The size is judged on the fully decoded bytes, which are already held in memory at this
    // point.
    if (bytes->len > walk.max_file_bytes) {
        ++walk.oversized;
        return;
    }
    walk.message->files.push_back(
        {name, std::string(reinterpret_cast<const char*>(bytes->data), bytes->len)});
}

} // namespace

MailMessage parse_mail(std::string_view text, std::size_t max_file_bytes, std::size_t max_files,
                       std::size_t* oversized) {
    gmime::initialise_once();
    Owned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    // Null when the parser finds no message in the text.
    Owned<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!parsed) {
        throw std::runtime_error("not a mail message");
    }
    GMimeMessage* m = parsed.get();
    GMimeObject* object = GMIME_OBJECT(m);
    MailMessage message;
    message.message_id = text_of(g_mime_message_get_message_id(m));
    message.subject = text_of(g_mime_message_get_subject(m));
    message.from = first_mailbox(g_mime_message_get_from(m));
    add_mailboxes(g_mime_message_get_addresses(m, GMIME_ADDRESS_TYPE_TO), message.recipients);
    // To, then Cc, then the delivery headers in header order; an address listed twice appears
    // twice.
    add_mailboxes(g_mime_message_get_addresses(m, GMIME_ADDRESS_TYPE_CC), message.recipients);

    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    const int count = g_mime_header_list_get_count(headers);
    bool seen_return_path = false;
    // The raw header list is walked in order so that every occurrence is seen and the first
    // Return-Path can be told apart from later ones.
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const std::string name = text_of(g_mime_header_get_name(header));
        const std::string value = text_of(g_mime_header_get_value(header));
        if (g_ascii_strcasecmp(name.c_str(), "Delivered-To") == 0 ||
            g_ascii_strcasecmp(name.c_str(), "X-Original-To") == 0) {
            Owned<InternetAddressList> list(internet_address_list_parse(nullptr, value.c_str()));
            add_mailboxes(list.get(), message.recipients);
        } else if (g_ascii_strcasecmp(name.c_str(), "Auto-Submitted") == 0) {
            // Each occurrence overwrites the last, so the lowest Auto-Submitted or Precedence
            // header wins.
            message.auto_submitted = value;
        } else if (g_ascii_strcasecmp(name.c_str(), "Precedence") == 0) {
            message.precedence = value;
        } else if (g_ascii_strcasecmp(name.c_str(), "List-Id") == 0) {
            message.has_list_id = true;
        } else if (g_ascii_strcasecmp(name.c_str(), "Return-Path") == 0 && !seen_return_path) {
            // The topmost, written by the last server: any below came with the mail.
            seen_return_path = true;
            Owned<InternetAddressList> list(internet_address_list_parse(nullptr, value.c_str()));
            message.envelope_sender = first_mailbox(list.get());
        }
    }

    Walk walk{&message, max_file_bytes, max_files, 0, 0};
    g_mime_message_foreach(m, collect_file, &walk);
    // The count is optional; callers that pass null learn nothing about dropped oversized parts.
    if (oversized) {
        *oversized = walk.oversized;
    }
    return message;
}

} // namespace korvel::documents
