/*
 * Turns document events into e-mails. Each public method hands mail_about an invoice id, a mail
 * kind and a lambda that writes the body from the unit and invoice; for new documents it also
 * passes the setting that must be switched on. mail_about reads the invoice, its unit and its
 * tenant in one read, picks the settings that apply and builds one message per address. Sending
 * happens after that read returns, and a failed send is logged without stopping the rest.
 */
#include "service/notifications/notification_service.h"

#include "core/log.h"
#include "store/business_unit_store.h"
#include "store/tenant_store.h"

#include <vector>

namespace korvel::service {

using store::BusinessUnit;
using store::ReceivedInvoice;

// Returns a reference to one of its arguments, so the caller must keep both alive. A unit setting
// that is null or any other non-object value yields the tenant's settings.
const nlohmann::json& NotificationService::effective(const nlohmann::json& unit_settings,
                                                     const nlohmann::json& tenant_settings) {
    return unit_settings.is_object() ? unit_settings : tenant_settings;
}

void NotificationService::document_received(const std::string& invoice_id) {
    // Gated on notify_new_document, so this mail goes out only when the settings that apply set it
    // to true; a missing key counts as false.
    mail_about(
        invoice_id, "new_document",
        [](const BusinessUnit& unit, const ReceivedInvoice& invoice) {
            return "A new document was received for " + unit.name + ": " +
                   invoice.original_file_name;
        },
        "notify_new_document");
}

void NotificationService::document_rejected(const std::string& invoice_id,
                                            const std::string& reason) {
    // No setting name is passed, so rejection alerts go out whenever the settings that apply are
    // an object with addresses.
    mail_about(invoice_id, "document_rejected",
               [&](const BusinessUnit& unit, const ReceivedInvoice& invoice) {
                   return "The document " + invoice.original_file_name + " received for " +
                          unit.name + " was rejected automatically. " + reason;
               });
}

void NotificationService::duplicate_found(const std::string& invoice_id,
                                          const std::string& supplier_vat_id,
                                          const std::string& invoice_number) {
    mail_about(invoice_id, "duplicate_invoice",
               [&](const BusinessUnit& unit, const ReceivedInvoice& invoice) {
                   return "The document " + invoice.original_file_name + " received for " +
                          unit.name + " repeats invoice " + invoice_number + " of supplier " +
                          supplier_vat_id + ", which was confirmed before.";
               });
}

void NotificationService::mail_about(const std::string& invoice_id, const std::string& kind,
                                     const Text& text, const char* wanted) {
    struct Message {
        std::string to;
        std::string text;
    };
    const auto messages = context_.db.read([&](store::Connection& c) {
        std::vector<Message> result;
        const auto invoice = store::received_invoice_store::find(c, invoice_id);
        // An unknown invoice, unit or tenant sends nothing and raises nothing.
        if (!invoice) {
            return result;
        }
        const auto unit = store::business_unit_store::find(c, invoice->business_unit_id);
        const auto tenant = store::tenant_store::find(c, invoice->tenant_id);
        if (!unit || !tenant) {
            return result;
        }
        const auto& settings =
            effective(unit->notification_configuration, tenant->notification_configuration);
        if (!settings.is_object() || (wanted && !settings.value(wanted, false))) {
            return result;
        }
        const std::string body = text(*unit, *invoice);
        // Entries of notification_emails that are not strings are skipped. When the list is
        // absent, nothing is sent.
        for (const auto& address : settings.value("notification_emails", nlohmann::json::array())) {
            if (address.is_string()) {
                result.push_back({address.get<std::string>(), body});
            }
        }
        return result;
    });
    // Mail goes out after the read: no connection waits on the mailbox.
    for (const auto& message : messages) {
        try {
            mail_.send(message.to, kind, message.text);
        } catch (const std::exception& error) {
            log::error("Notification failed",
                       {{"kind", kind}, {"to", message.to}, {"error", error.what()}});
        }
    }
}

} // namespace korvel::service
