#pragma once

#include "documents/mail_message.h"
#include "service/context.h"
#include "service/integrations/hourly_allowance.h"
#include "service/invoices/received_invoice_service.h"
#include "service/notifications/notification_service.h"
#include "service/outside_systems.h"

#include <string>
#include <vector>

namespace korvel::service {

// What became of one received mail.
struct MailOutcome {
    enum class Result {
        Processed, // its documents are stored
        Ignored,   // nothing in it for any import mailbox
        Failed,    // not a mail that can be read, or one that brought more than is taken
    };
    Result result;
    std::string reason;                 // why it was ignored or failed
    std::vector<std::string> documents; // ids of the documents it brought (first delivery or not)
};

// Mail sent to business units' import mailboxes: each attachment of an accepted type becomes a
// document of every unit the mail is addressed to that reads its mailbox, with the same rules as
// a document submitted through the API, up to the limits below (anyone can send mail); the
// envelope sender gets an automatic reply when a unit asks for it.
class MailIntake {
public:
    // Attachments read of one mail (the rest are refused).
    static constexpr std::size_t kAttachmentsPerMail = 20;
    // Documents one sender's mail makes in one unit in any hour.
    static constexpr std::size_t kDocumentsPerSenderAndUnitPerHour = 50;
    // Automatic replies to one address in any hour.
    static constexpr std::size_t kRepliesPerSenderPerHour = 1;

    MailIntake(Context& context, ReceivedInvoiceService& invoices,
               NotificationService& notifications, Mailer& mail)
        : context_(context), invoices_(invoices), notifications_(notifications), mail_(mail) {}

    // `text` is the whole RFC 5322 message. The same text handled again gives the same documents
    // and makes no new ones. Throws only when a document could not be stored (the mail should then
    // be read again later).
    MailOutcome handle(const std::string& text);

private:
    // Whether an automatic answer may go to `sender` of a mail with these headers (RFC 3834 and
    // never to an import mailbox itself).
    bool may_answer(const documents::MailMessage& message, const std::string& sender) const;
    void answer(const documents::MailMessage& message, const std::vector<std::string>& names);

    Context& context_;
    ReceivedInvoiceService& invoices_;
    NotificationService& notifications_;
    Mailer& mail_;
    HourlyAllowance documents_{kDocumentsPerSenderAndUnitPerHour}; // by unit and sender
    HourlyAllowance replies_{kRepliesPerSenderPerHour};            // by address
};

} // namespace korvel::service
