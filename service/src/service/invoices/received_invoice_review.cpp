// The reviewer's steps: confirm (merging attachments), reject, send back, extract again.

#include "service/invoices/received_invoice_road.h"

#include "core/log.h"
#include "documents/pdf_tools.h"

namespace korvel::service {

using nlohmann::json;
using store::Connection;
using store::ReceivedInvoice;
namespace invoices = store::received_invoice_store;

namespace {

// Only the holder of its review lock may act on an invoice in review.
void require_lock_holder(const ReceivedInvoice& invoice, const Caller& caller) {
    // Invoices in any status other than IN_REVIEW pass. For one in review, the stored lock holder
    // must equal the caller's user aggregate id.
    if (invoice.status == InvoiceStatus::in_review &&
        invoice.lock_holder != caller.user.aggregate_id) {
        throw lifecycle::already_in_review();
    }
}

} // namespace

void ReceivedInvoiceService::confirm(const Caller& caller, const std::string& id,
                                     const ConfirmInput& input) {
    Road& r = *road_;
    require_role(caller, Role::bu_user);
    const auto& merge = input.merge_attachments;
    // All checks, the merge and the move to CONFIRMED happen in one write, so a refused attachment
    // leaves the main invoice unchanged as well. Delivery follows only after commit, and only for
    // units without folder export.
    const bool deliver = r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        require_lock_holder(invoice, caller);
        // Confirming is a reviewer's step; the other roads to CONFIRMED are the service's own.
        if (invoice.status != InvoiceStatus::in_review) {
            throw lifecycle::wrong_status(invoice);
        }
        invoice.details = input.details;
        invoice.is_proforma = input.is_proforma;
        // The summary fields are taken from the new details before the duplicate check, because
        // that check reads supplier_vat_id and invoice_number.
        Road::remember_summary(invoice);
        // The check runs only when both the supplier VAT id and the invoice number are present. id
        // is passed to number_taken so the invoice is not counted as its own duplicate.
        if (!input.ignore_duplicate_check && invoice.supplier_vat_id && invoice.invoice_number &&
            invoices::number_taken(c, invoice.tenant_id, *invoice.supplier_vat_id,
                                   *invoice.invoice_number, id)) {
            throw ApiError(400, "INVOICE_NUMBER_EXISTS",
                           "An invoice with this number from this supplier was already confirmed.",
                           json{{"supplier_vat_id", *invoice.supplier_vat_id},
                                {"invoice_number", *invoice.invoice_number}});
        }
        std::vector<ReceivedInvoice> attachments;
        for (const auto& attachment_id : merge) {
            auto attachment = invoices::find(c, attachment_id);
            // An attachment must exist, differ from the invoice, belong to the same tenant and lie
            // in a unit the caller may see. It must also have a road to MERGED, and if it is in
            // review, its lock must be held by the caller.
            const bool usable = attachment && attachment_id != id &&
                                attachment->tenant_id == invoice.tenant_id &&
                                caller.may_see_unit(attachment->business_unit_id) &&
                                lifecycle::allows(attachment->status, InvoiceStatus::merged) &&
                                (attachment->status != InvoiceStatus::in_review ||
                                 attachment->lock_holder == caller.user.aggregate_id);
            if (!usable) {
                throw ApiError(
                    400, "BUSINESS_RULE_VIOLATION",
                    "Invoice " + attachment_id +
                        " cannot be merged: it is confirmed, exported, merged or not available.",
                    json{{"invoice_id", attachment_id}});
            }
            attachments.push_back(*attachment);
        }
        if (!attachments.empty()) {
            // The merged PDF puts the invoice's own document first, then the attachments in
            // request order. document_pdf prefers an existing adjusted file, so a second merge
            // builds on the first.
            std::vector<std::string> pdfs{r.document_pdf(invoice)};
            for (const auto& attachment : attachments) {
                pdfs.push_back(r.document_pdf(attachment));
            }
            invoice.adjusted_file_key = r.files.put(documents::merge_pdfs(pdfs));
            for (auto& attachment : attachments) {
                // Each attachment is moved to MERGED in the same transaction, and its event names
                // the invoice it went into.
                lifecycle::move(c, attachment, InvoiceStatus::merged, caller.user.email,
                                {{"merged_into", id}});
            }
            lifecycle::note(c, invoice, "ReceivedInvoiceAttachmentsMerged", caller.user.email,
                            {{"attachments", merge}});
        }
        invoice.processed_by = caller.user.email;
        lifecycle::move(c, invoice, InvoiceStatus::confirmed, caller.user.email,
                        {{"details", invoice.details}});
        // A folder-export unit returns false, and its invoice waits in CONFIRMED for the user's
        // next export.
        return !r.flow_of(c, invoice.business_unit_id).folder_export;
    });
    if (deliver) {
        r.deliver(id, caller.user.email);
    }
}

void ReceivedInvoiceService::reject(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_role(caller, Role::bu_user);
    r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        require_lock_holder(invoice, caller);
        lifecycle::require(invoice, InvoiceStatus::rejected);
        invoice.processed_by = caller.user.email;
        lifecycle::move(c, invoice, InvoiceStatus::rejected, caller.user.email);
    });
}

void ReceivedInvoiceService::bad_model(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_role(caller, Role::bu_user);
    // The read only proves the invoice is visible to the caller and throws not found otherwise.
    // Nothing is stored; the report goes only to the log.
    r.context.db.read([&](Connection& c) { r.visible(c, caller, id); });
    log::info("Bad extraction model reported",
              {{"invoice_id", id}, {"user_id", caller.user.aggregate_id}});
}

void ReceivedInvoiceService::put_to_waiting_review(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_role(caller, Role::bu_user);
    r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        // An administrator may send back what another reviewer holds.
        if (!caller.at_least(Role::bu_admin)) {
            require_lock_holder(invoice, caller);
        }
        // Apart from the lock check, the only check on the status is the road inside
        // lifecycle::move.
        lifecycle::move(c, invoice, InvoiceStatus::waiting_review, caller.user.email);
    });
}

void ReceivedInvoiceService::retry_extraction(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_role(caller, Role::bu_admin);
    r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        // Extracting again starts over what a reviewer sees; a document not read yet is on its way.
        const bool allowed =
            invoice.status != InvoiceStatus::created &&
            (invoice.status != InvoiceStatus::extraction_failed || invoice.extraction_failed);
        if (!allowed) {
            throw lifecycle::wrong_status(invoice);
        }
        // The flag is cleared here, so only a failure in the new run sets it again.
        invoice.extraction_failed = false;
        lifecycle::move(c, invoice, InvoiceStatus::extraction_in_progress, caller.user.email);
    });
    // The id is pushed after the write commits. process() therefore finds EXTRACTION_IN_PROGRESS
    // and extracts again without another move.
    r.queue.push(id);
}

} // namespace korvel::service
