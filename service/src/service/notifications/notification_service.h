#pragma once

#include "service/context.h"
#include "service/outside_systems.h"
#include "store/business_unit_record.h"
#include "store/received_invoice_store.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace korvel::service {

// The e-mails a tenant gets about its documents, sent to the addresses of its business unit's own
// notification settings or, when the unit has none, of the tenant's: the new documents it asked
// to hear of, and the alerts it cannot switch off (an invoice repeating a confirmed one, a
// document rejected for missing key data).
class NotificationService {
public:
    NotificationService(Context& context, Mailer& mail) : context_(context), mail_(mail) {}

    // A new document was received; `invoice_id` names its record.
    void document_received(const std::string& invoice_id);
    // The document was rejected without review; `reason` names the key data it lacks.
    void document_rejected(const std::string& invoice_id, const std::string& reason);
    // The document repeats the supplier and number of an invoice confirmed before.
    void duplicate_found(const std::string& invoice_id, const std::string& supplier_vat_id,
                         const std::string& invoice_number);

    // The settings that apply to a unit: its own, or its tenant's when it has none.
    static const nlohmann::json& effective(const nlohmann::json& unit_settings,
                                           const nlohmann::json& tenant_settings);

private:
    using Text = std::function<std::string(const store::BusinessUnit& unit,
                                           const store::ReceivedInvoice& invoice)>;
    // Mails `kind` about the invoice to each address of the settings that apply to it, when
    // `wanted` (none: always) says those settings ask for it.
    void mail_about(const std::string& invoice_id, const std::string& kind, const Text& text,
                    const char* wanted = nullptr);

    Context& context_;
    Mailer& mail_;
};

} // namespace korvel::service
