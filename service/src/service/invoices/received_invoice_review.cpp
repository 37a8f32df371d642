// The reviewer's steps: confirm (merging attachments), reject, send back, extract again.

#include "service/invoices/received_invoice_road.h"

#include "core/log.h"
#include "documents/pdf_tools.h"

#include <algorithm>

namespace korvel::service {

using nlohmann::json;
using store::Connection;
using store::ReceivedInvoice;
namespace invoices = store::received_invoice_store;

namespace {

const std::vector<std::string> kConfirmedStatuses = {"CONFIRMED", "IN_EXPORT", "EXPORTED",
                                                     "EXPORT_ERROR"};

} // namespace

void ReceivedInvoiceService::confirm(const Caller& caller, const std::string& id,
                                     const ConfirmInput& input) {
    Road& r = *road_;
    require_rank(caller, "BU_USER");
    const auto& merge = input.merge_attachments;
    const bool deliver = r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        if (invoice.status == "IN_REVIEW" && invoice.lock_holder != caller.user.aggregate_id) {
            throw already_in_review();
        }
        if (invoice.status != "IN_REVIEW") {
            throw wrong_status(invoice);
        }
        invoice.details = input.details;
        invoice.is_proforma = input.is_proforma;
        Road::remember_summary(invoice);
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
            const bool usable = attachment && attachment_id != id &&
                                attachment->tenant_id == invoice.tenant_id &&
                                caller.may_see_unit(attachment->business_unit_id) &&
                                std::find(kConfirmedStatuses.begin(), kConfirmedStatuses.end(),
                                          attachment->status) == kConfirmedStatuses.end() &&
                                attachment->status != "MERGED" &&
                                (attachment->status != "IN_REVIEW" ||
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
            std::vector<std::string> pdfs{r.document_pdf(invoice)};
            for (const auto& attachment : attachments) {
                pdfs.push_back(r.document_pdf(attachment));
            }
            invoice.adjusted_file_key = r.files.put(documents::merge_pdfs(pdfs));
            for (auto& attachment : attachments) {
                r.move(c, attachment, "MERGED", "ReceivedInvoiceMerged", caller.user.email,
                       {{"merged_into", id}});
            }
            r.event(c, invoice, "ReceivedInvoiceAttachmentsMerged", caller.user.email,
                    {{"attachments", merge}});
        }
        invoice.processed_by = caller.user.email;
        r.move(c, invoice, "CONFIRMED", "ReceivedInvoiceConfirmed", caller.user.email,
               {{"details", invoice.details}});
        return !r.flow_of(c, invoice.business_unit_id).folder_export;
    });
    if (deliver) {
        r.deliver(id, caller.user.email);
    }
}

void ReceivedInvoiceService::reject(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_rank(caller, "BU_USER");
    r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        if (invoice.status == "IN_REVIEW" && invoice.lock_holder != caller.user.aggregate_id) {
            throw already_in_review();
        }
        if (invoice.status != "IN_REVIEW") {
            throw wrong_status(invoice);
        }
        invoice.processed_by = caller.user.email;
        r.move(c, invoice, "REJECTED", "ReceivedInvoiceRejected", caller.user.email);
    });
}

void ReceivedInvoiceService::bad_model(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_rank(caller, "BU_USER");
    r.context.db.read([&](Connection& c) { r.visible(c, caller, id); });
    log::info("Bad extraction model reported",
              {{"invoice_id", id}, {"user_id", caller.user.aggregate_id}});
}

void ReceivedInvoiceService::put_to_waiting_review(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_rank(caller, "BU_USER");
    r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        static const std::vector<std::string> from = {"IN_REVIEW", "CONFIRMED",
                                                      "EXPORTED",  "EXPORT_ERROR",
                                                      "REJECTED",  "EXTRACTION_FINISHED"};
        if (invoice.status == "IN_REVIEW" && invoice.lock_holder != caller.user.aggregate_id &&
            caller.rank() < rank_of("BU_ADMIN")) {
            throw already_in_review();
        }
        if (std::find(from.begin(), from.end(), invoice.status) == from.end()) {
            throw wrong_status(invoice);
        }
        r.move(c, invoice, "WAITING_REVIEW", "ReceivedInvoiceWaitingReview", caller.user.email);
    });
}

void ReceivedInvoiceService::retry_extraction(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_rank(caller, "BU_ADMIN");
    r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        const bool allowed = invoice.status == "WAITING_REVIEW" || invoice.status == "IN_REVIEW" ||
                             (invoice.status == "EXTRACTION_FAILED" && invoice.extraction_failed);
        if (!allowed) {
            throw wrong_status(invoice);
        }
        invoice.extraction_failed = false;
        r.move(c, invoice, "EXTRACTION_IN_PROGRESS", "ReceivedInvoiceExtractionStarted",
               caller.user.email);
    });
    r.queue.push(id);
}

} // namespace korvel::service
