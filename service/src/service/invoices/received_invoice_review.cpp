// The reviewer's steps: confirm (merging attachments), reject, send back, extract again.

#include "service/invoices/received_invoice_road.h"

#include "core/log.h"

#include <algorithm>

namespace korvel::service {

using nlohmann::json;
using store::Connection;
using store::ReceivedInvoice;
namespace invoices = store::received_invoice_store;

namespace {

const std::vector<std::string> kConfirmedStatuses = {"CONFIRMED", "IN_EXPORT", "EXPORTED",
                                                     "EXPORT_ERROR"};

// The document's PDF and its attachments' PDFs merged into one stored file, with the keys of the
// files merged, so that the write that confirms can check it merged what it confirms.
struct MergedFile {
    std::vector<std::string> keys;
    std::string key;
};

// Merging reads every page of every file in a worker, so it happens before the write
// transaction, which holds every other writer while it lasts. Nothing when the document is not in
// the caller's review or a document is not one the caller may use: the write refuses that with
// its reason, and a document out of review gets no merged file.
std::optional<MergedFile> merged_before_writing(auto& road, const Caller& caller,
                                                const std::string& id,
                                                const std::vector<std::string>& attachments) {
    if (attachments.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> ids{id};
    ids.insert(ids.end(), attachments.begin(), attachments.end());
    MergedFile merged;
    const bool usable = road.context.db.read([&](Connection& c) {
        for (const auto& one : ids) {
            auto found = invoices::find(c, one);
            if (!found || found->tenant_id != caller.tenant_id ||
                !caller.may_see_unit(found->business_unit_id) ||
                (!found->adjusted_file_key && !found->file_key)) {
                return false;
            }
            if (one == id &&
                (found->status != "IN_REVIEW" || found->lock_holder != caller.user.aggregate_id)) {
                return false;
            }
            merged.keys.push_back(road.pdf_key(*found));
        }
        return true;
    });
    if (!usable) {
        return std::nullopt;
    }
    std::vector<std::string> pdfs;
    for (const auto& key : merged.keys) {
        pdfs.push_back(road.files.get(key));
    }
    merged.key = road.files.put(road.extraction->merge_pdfs(pdfs));
    return merged;
}

} // namespace

void ReceivedInvoiceService::confirm(const Caller& caller, const std::string& id,
                                     const ConfirmInput& input) {
    Road& r = *road_;
    require_rank(caller, "BU_USER");
    const auto& merge = input.merge_attachments;
    const auto merged = merged_before_writing(r, caller, id, merge);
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
            std::vector<std::string> keys{Road::pdf_key(invoice)};
            for (const auto& attachment : attachments) {
                keys.push_back(Road::pdf_key(attachment));
            }
            if (!merged || merged->keys != keys) {
                throw ApiError(409, "CONFLICT",
                               "The documents changed while they were merged. Try again.");
            }
            invoice.adjusted_file_key = merged->key;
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
