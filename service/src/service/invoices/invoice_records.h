#pragma once

// Reading a received invoice and its unit's settings, as every stage does.

#include "service/identity/access.h"
#include "store/business_unit_record.h"
#include "store/database.h"
#include "store/received_invoice_store.h"
#include "store/tenant_record.h"

#include <optional>
#include <string>

namespace korvel::service {

// The invoice when the caller may see it; 404 otherwise, so others' ids are not revealed.
store::ReceivedInvoice visible_invoice(store::Connection& c, const Caller& caller,
                                       const std::string& id);
store::BusinessUnit unit_of(store::Connection& c, const std::string& unit_id);
// 404 for a unit of another tenant, 403 for one outside the caller's units.
store::BusinessUnit visible_unit(store::Connection& c, const Caller& caller,
                                 const std::string& unit_id);

// The unit's own configuration decides; without one, the tenant's.
nlohmann::json effective_configuration(const store::BusinessUnit& unit,
                                       const std::optional<store::Tenant>& tenant,
                                       nlohmann::json store::BusinessUnit::*unit_member,
                                       nlohmann::json store::Tenant::*tenant_member);

// How a unit's documents go after extraction.
struct Flow {
    bool direct_export = false; // confirmed without review
    bool folder_export = false; // exported by a user's machine into a folder
    bool envelope = false;
    bool batch_splitting = false; // files from the unit's mailbox
    bool minimax = false;
    std::string document_type_name; // as configured, may be empty
    // The extraction model of the unit's documents: the configured one, else, for a Minimax unit
    // (whose configuration names none), Minimax's of the client's stage, else the generic one.
    std::string document_type(const std::string& stage) const;
};
Flow flow_of(store::Connection& c, const store::BusinessUnit& unit);
Flow flow_of(store::Connection& c, const std::string& unit_id);

// Copies the supplier and number out of the confirmed details, for lists and the duplicate check.
void remember_summary(store::ReceivedInvoice& invoice);

} // namespace korvel::service
