/*
 * Checks that write_mail produces a message that a mail reader and the service's own parser both
 * accept. Two helpers read the output back: body_of parses it with GMime and returns the decoded
 * text of its single part, and header pulls a raw header value out with a regular expression. Each
 * case writes a mail with a fixed sender, recipient, subject and send time. It then checks the
 * headers, the line endings, the line lengths and the 7-bit bytes. Finally it parses the mail back
 * with parse_mail and compares the body with the text that was written.
 */
#include "documents/gmime_objects.h"
#include "documents/mail_message.h"
#include "documents/outgoing_mail.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {
using korvel::documents::OutgoingMail;
using korvel::documents::gmime::Owned;

// The text of the mail's one part, decoded from its transfer encoding and charset.
std::string body_of(const std::string& mail) {
    // The stream, the parser and the message are built in this order because each one reads the
    // one before it; the Owned wrappers release all three at the end of scope.
    Owned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(mail.data(), mail.size()));
    Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    Owned<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    // A failed parse or a non-text part returns a marker string, so the comparison fails and shows
    // why instead of dereferencing null.
    if (!message) {
        return "(no message)";
    }
    GMimeObject* part = g_mime_message_get_mime_part(message.get());
    if (!GMIME_IS_TEXT_PART(part)) {
        return "(no text part)";
    }
    // The decoded text is released with g_free; a null result reads as an empty string.
    const korvel::documents::gmime::OwnedBy<char, g_free> text(
        g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
    return text ? text.get() : "";
}

std::string header(const std::string& mail, const std::string& name) {
    std::smatch found;
    // The name goes into the pattern unescaped, so it may hold only plain characters such as
    // letters and hyphens. The header must open the message or follow a CRLF, and only its first
    // physical line is captured.
    if (std::regex_search(mail, found, std::regex("(^|\r\n)" + name + ": ([^\r\n]*)\r\n"))) {
        return found[2];
    }
    return "(missing)";
}

// What a mail reader needs of the outbox's files: RFC 5322 headers with a Date of that form,
// MIME-Version, CRLF lines of at most 998 characters, the text intact whatever its characters, and
// the automatic answer marked so.
TEST(OutgoingMail, IsAnRfc5322MessageThatReadsBackAsWritten) {
    // The long-line case has 2000 characters on one line and a line holding a lone dot. The writer
    // must get both past the 998-character limit and the line checks.
    const struct {
        const char* name;
        std::string text;
        bool auto_replied;
    } cases[] = {
        {"a code", "Your code is 123456", false},
        {"UTF-8 text", "Prejeli ste račun dobavitelja Šiška d.o.o. za 1.234,56 €", false},
        {"long lines and a dot alone", std::string(2000, 'x') + "\r\n.\r\nFrom here on", false},
        {"an automatic answer", "We received 2 documents.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mail = korvel::documents::write_mail({.from = "noreply@inbox.example",
                                                                .from_name = "Korvel",
                                                                .to = "ana.novak@firma.example",
                                                                .subject = "Korvel daily summary",
                                                                .text = c.text,
                                                                .sent_at_ms = 1'797'562'489'000,
                                                                .auto_replied = c.auto_replied});

        // sent_at_ms counts milliseconds since the epoch; the Date header must render that instant
        // in UTC, hence +0000.
        EXPECT_EQ(header(mail, "Date"), "Fri, 18 Dec 2026 02:54:49 +0000");
        EXPECT_EQ(header(mail, "From"), "Korvel <noreply@inbox.example>");
        EXPECT_EQ(header(mail, "MIME-Version"), "1.0");
        // Only the presence of Message-Id is checked, because its value is not fixed.
        EXPECT_NE(header(mail, "Message-Id"), "(missing)");
        // Auto-Submitted must appear only on the automatic answer.
        EXPECT_EQ(header(mail, "Auto-Submitted"), c.auto_replied ? "auto-replied" : "(missing)");
        // Any LF that does not follow a CR is a bare line end.
        EXPECT_FALSE(std::regex_search(mail, std::regex("[^\r]\n"))) << "a line ends in a bare LF";
        // 999 characters in a row with no CR or LF mean that some line is longer than 998.
        EXPECT_FALSE(std::regex_search(mail, std::regex("[^\r\n]{999}"))) << "a line over 998";
        // Because every byte must be below 0x80, the accented text and the euro sign can reach the
        // body only through a transfer encoding. ASSERT stops at the first bad byte rather than
        // failing once per byte.
        for (const unsigned char ch : mail) {
            ASSERT_LT(ch, 0x80) << "the message is not 7-bit";
        }

        // Reading the mail back with the service's parser checks that the sender, the subject and
        // the single recipient survive the round trip.
        const auto read = korvel::documents::parse_mail(mail, 1 << 20, 20);
        EXPECT_EQ(read.from, "noreply@inbox.example");
        EXPECT_EQ(read.subject, "Korvel daily summary");
        EXPECT_EQ(read.recipients, std::vector<std::string>{"ana.novak@firma.example"});
        // The body ends in a line break, as every line of a message does.
        EXPECT_EQ(body_of(mail), c.text + "\r\n");
    }
}
} // namespace
