/*
 * Loads received invoices and business units with the caller's tenant and unit checks, resolves a
 * unit's processing and export configuration into a Flow, and keeps the confirmed record of an
 * invoice. flow_of reads the tenant once and resolves each configuration on its own, so a unit may
 * carry its own export configuration while its processing follows the tenant's. record_confirmed
 * has to run after the details change and before confirmed_before, which reads the supplier VAT ID
 * and number it copies out.
 */
#include "service/invoices/invoice_records.h"

#include "core/errors.h"
#include "service/invoices/confirmed_details.h"
#include "store/business_unit_store.h"
#include "store/tenant_store.h"

namespace korvel::service {

using nlohmann::json;
using store::BusinessUnit;
using store::Connection;
using store::ReceivedInvoice;

ReceivedInvoice visible_invoice(Connection& c, const Caller& caller, const std::string& id) {
    auto invoice = store::received_invoice_store::find(c, id);
    // A missing invoice, another tenant's invoice and one in a unit the caller may not see all
    // give the same not_found.
    if (!invoice || invoice->tenant_id != caller.tenant_id ||
        !caller.may_see_unit(invoice->business_unit_id)) {
        throw not_found("Received invoice");
    }
    return *invoice;
}

// Looks the unit up by id alone, with no caller check.
BusinessUnit unit_of(Connection& c, const std::string& unit_id) {
    auto unit = store::business_unit_store::find(c, unit_id);
    if (!unit) {
        throw not_found("Business unit");
    }
    return *unit;
}

BusinessUnit visible_unit(Connection& c, const Caller& caller, const std::string& unit_id) {
    auto unit = store::business_unit_store::find(c, unit_id);
    // The tenant check comes before the unit check, so another tenant's unit is a 404 and never a
    // 403.
    if (!unit || unit->tenant_id != caller.tenant_id) {
        throw not_found("Business unit");
    }
    if (!caller.may_see_unit(unit_id)) {
        throw forbidden("The business unit is outside your authorized units.");
    }
    return *unit;
}

json effective_configuration(const BusinessUnit& unit, const std::optional<store::Tenant>& tenant,
                             json store::BusinessUnit::*unit_member,
                             json store::Tenant::*tenant_member) {
    const json& own = unit.*unit_member;
    // An empty object, null or any non-object falls back to the tenant's; without a tenant the
    // result is null json, which flow_of reads as every switch off. Example: unit {} and tenant
    // {"batch_splitting": true} give batch_splitting true.
    if (own.is_object() && !own.empty()) {
        return own;
    }
    return tenant ? (*tenant).*tenant_member : json();
}

Flow flow_of(Connection& c, const BusinessUnit& unit) {
    const auto tenant = store::tenant_store::find(c, unit.tenant_id);
    const json processing =
        effective_configuration(unit, tenant, &BusinessUnit::processing_configuration,
                                &store::Tenant::processing_configuration);
    const json exporting = effective_configuration(
        unit, tenant, &BusinessUnit::export_configuration, &store::Tenant::export_configuration);
    Flow flow;
    flow.direct_export =
        processing.is_object() && processing.value("processing_flow", "") == "DIRECT_EXPORT";
    flow.folder_export =
        exporting.is_object() && exporting.value("name", "") == "FolderExportConfigurationDto";
    flow.envelope = exporting.is_object() && exporting.value("export_eslog_envelope", false);
    flow.batch_splitting = processing.is_object() && processing.value("batch_splitting", false);
    flow.check_unique_invoices =
        processing.is_object() && processing.value("check_unique_invoices", false);
    // These two switches come from the tenant alone, whatever either configuration says.
    flow.reject_incomplete = tenant && tenant->reject_incomplete_documents;
    flow.auto_confirm_eslog = tenant && tenant->auto_confirm_eslog_invoices;
    flow.minimax = unit.integration_type == "MINIMAX";
    flow.document_type_name =
        processing.is_object() ? processing.value("document_type_name", "") : "";
    return flow;
}

std::string Flow::document_type(const std::string& stage) const {
    if (!document_type_name.empty()) {
        return document_type_name;
    }
    // Example: an empty name, a Minimax unit and stage "x" give "invoice-minimax-x"; a unit that
    // is not Minimax gives "invoice-generic" whatever the stage.
    return minimax ? "invoice-minimax-" + stage : "invoice-generic";
}

Flow flow_of(Connection& c, const std::string& unit_id) {
    return flow_of(c, unit_of(c, unit_id));
}

void record_confirmed(ReceivedInvoice& invoice) {
    const auto confirmed = read_confirmed(invoice.details, invoice.is_proforma);
    // An empty text is stored as absent, so confirmed_before skips the check for an invoice
    // without a supplier VAT ID or number.
    auto optional = [](const std::string& text) {
        return text.empty() ? std::nullopt : std::optional(text);
    };
    invoice.supplier_name = optional(confirmed.supplier.name);
    invoice.supplier_vat_id = optional(confirmed.supplier.vat_id);
    invoice.invoice_number = optional(confirmed.number);
    invoice.confirmed_invoice = confirmed_json(confirmed);
    invoice.export_xml_key.reset();
    invoice.export_envelope_key.reset();
}

documents::ConfirmedInvoice confirmed_of(const ReceivedInvoice& invoice) {
    if (invoice.confirmed_invoice.is_object()) {
        return confirmed_from_json(invoice.confirmed_invoice);
    }
    return read_confirmed(invoice.details, invoice.is_proforma);
}

bool confirmed_before(Connection& c, const ReceivedInvoice& invoice, const Flow& flow) {
    // Short-circuits: the store is queried only when the flow checks and both values are present.
    return flow.check_unique_invoices && invoice.supplier_vat_id && invoice.invoice_number &&
           store::received_invoice_store::number_taken(
               c, invoice.tenant_id, *invoice.supplier_vat_id, *invoice.invoice_number,
               invoice.aggregate_id);
}

} // namespace korvel::service
