#pragma once

// Reading a received invoice and its unit's settings, as every stage does.

#include "documents/confirmed_invoice.h"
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
    bool batch_splitting = false;       // files from the unit's mailbox
    bool check_unique_invoices = false; // a confirmed supplier and number is not confirmed again
    // The tenant's switches: documents lacking key data are rejected, e-SLOG documents confirmed
    // without review.
    bool reject_incomplete = false;
    bool auto_confirm_eslog = false;
    bool minimax = false;
    std::string document_type_name; // as configured, may be empty
    // The extraction model of the unit's documents: the configured one, else, for a Minimax unit
    // (whose configuration names none), Minimax's of the client's stage, else the generic one.
    std::string document_type(const std::string& stage) const;
};
Flow flow_of(store::Connection& c, const store::BusinessUnit& unit);
Flow flow_of(store::Connection& c, const std::string& unit_id);

// Why a duplicate is refused or held back for review.
inline constexpr const char* kAlreadyConfirmed =
    "An invoice with this number from this supplier was already confirmed.";
// Whether the flow checks for duplicates and another invoice of the tenant with the supplier and
// number `invoice` remembered was confirmed already.
bool confirmed_before(store::Connection& c, const store::ReceivedInvoice& invoice,
                      const Flow& flow);
// Reads the confirmed details once into the record the export writes from, and copies the
// supplier and number out of it for lists and the duplicate check. Export files built from
// earlier details are forgotten.
void record_confirmed(store::ReceivedInvoice& invoice);
// The record of a confirmed invoice; one confirmed before records were kept is read from its
// details.
documents::ConfirmedInvoice confirmed_of(const store::ReceivedInvoice& invoice);

} // namespace korvel::service
