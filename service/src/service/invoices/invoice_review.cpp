/*
 * Carries out the reviewer's actions on a received invoice, each inside one database write, and
 * runs a background thread that returns review and export locks whose holder went idle. confirm
 * merges attachment PDFs before its write, then inside the write checks the invoice, the duplicate
 * rule and every attachment again, and refuses if the merged file's keys no longer match; the
 * duplicate notice and the delivery come after the write returns. Status changes go through
 * lifecycle::move, which enforces the allowed moves.
 */
#include "service/invoices/invoice_review.h"

#include "core/clock.h"
#include "core/log.h"
#include "service/invoices/extraction.h"
#include "service/invoices/invoice_export.h"
#include "service/invoices/invoice_files.h"
#include "service/invoices/invoice_processing.h"
#include "service/invoices/invoice_records.h"
#include "service/invoices/lifecycle.h"
#include "service/notifications/notification_service.h"

namespace korvel::service {

using nlohmann::json;
using store::Connection;
using store::ReceivedInvoice;
namespace invoices = store::received_invoice_store;

namespace {

// Only the holder of its review lock may act on an invoice in review.
void require_lock_holder(const ReceivedInvoice& invoice, const Caller& caller) {
    // Other statuses pass here; the status move that follows decides whether they may change.
    if (invoice.status == InvoiceStatus::in_review &&
        invoice.lock_holder != caller.user.aggregate_id) {
        throw lifecycle::already_in_review();
    }
}

} // namespace

// sweeper_ is the last initializer, so the thread starts only after the idle limits, mutex and
// flag exist.
InvoiceReview::InvoiceReview(Context& context, InvoiceFiles& files, Extraction& extraction,
                             InvoiceProcessing& processing, InvoiceExport& exporting,
                             NotificationService& notifications, const DocumentSettings& settings)
    : context_(context), files_(files), extraction_(extraction), processing_(processing),
      export_(exporting), notifications_(notifications),
      review_lock_idle_seconds_(settings.review_lock_idle_seconds),
      export_lock_idle_seconds_(settings.export_lock_idle_seconds), sweeper_([this] { sweep(); }) {}

InvoiceReview::~InvoiceReview() {
    {
        // stopping_ is set under the mutex so the sweeper's wait predicate cannot miss it; join
        // then waits out any sweep in progress before the members go.
        std::lock_guard lock(sweeper_mutex_);
        stopping_ = true;
    }
    sweeper_wake_.notify_all();
    sweeper_.join();
}

InvoiceView InvoiceReview::get(const Caller& caller, const std::string& id, bool put_in_review) {
    // A write, because taking the review lock changes the row.
    return context_.db.write([&](Connection& c) {
        auto invoice = visible_invoice(c, caller, id);
        // Read-only users look without locking.
        if (put_in_review && caller.at_least(Role::bu_user)) {
            if (auto locked = lifecycle::take_review_lock(c, invoice, caller.user.aggregate_id,
                                                          caller.user.email)) {
                invoice = std::move(*locked);
            } else if (invoice.status == InvoiceStatus::in_review) {
                throw lifecycle::already_in_review();
            }
        }
        return files_.view(std::move(invoice));
    });
}

void InvoiceReview::confirm(const Caller& caller, const std::string& id,
                            const ConfirmInput& input) {
    require_role(caller, Role::bu_user);
    const auto& merge = input.merge_attachments;
    // Runs outside the transaction and may return nothing; the write below checks again what it
    // would have refused.
    const auto merged = merged_before_writing(caller, id, merge);
    // Set instead of confirming: the supplier and number of an invoice confirmed before.
    std::optional<std::pair<std::string, std::string>> duplicate;
    // The write returns whether to deliver: false for a duplicate and for a unit exporting into a
    // folder.
    const bool deliver = context_.db.write([&](Connection& c) {
        auto invoice = visible_invoice(c, caller, id);
        require_lock_holder(invoice, caller);
        // Confirming is a reviewer's step; the other roads to CONFIRMED are the service's own.
        if (invoice.status != InvoiceStatus::in_review) {
            throw lifecycle::wrong_status(invoice);
        }
        invoice.details = input.details;
        invoice.is_proforma = input.is_proforma;
        // Must precede confirmed_before, which reads the supplier VAT ID and number this sets.
        record_confirmed(invoice);
        const Flow flow = flow_of(c, invoice.business_unit_id);
        if (!input.ignore_duplicate_check && confirmed_before(c, invoice, flow)) {
            // confirmed_before is true only with both values present.
            duplicate.emplace(*invoice.supplier_vat_id, *invoice.invoice_number);
            return false; // nothing written yet
        }
        std::vector<ReceivedInvoice> attachments;
        for (const auto& attachment_id : merge) {
            auto attachment = invoices::find(c, attachment_id);
            // An attachment must exist, differ from the invoice, share its tenant, lie in a
            // visible unit, be allowed to move to merged (so nothing confirmed, exported or
            // already merged) and, if in review, be held by the caller.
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
            // The invoice's key first, then the attachments' in request order, as
            // merged_before_writing listed them.
            std::vector<std::string> keys{InvoiceFiles::pdf_key(invoice)};
            for (const auto& attachment : attachments) {
                keys.push_back(InvoiceFiles::pdf_key(attachment));
            }
            // No merged file, or keys that differ in content or order, means a PDF key changed
            // since the merge read them; the 409 asks the caller to try again.
            if (!merged || merged->keys != keys) {
                throw ApiError(409, "CONFLICT",
                               "The documents changed while they were merged. Try again.");
            }
            invoice.adjusted_file_key = merged->key;
            for (auto& attachment : attachments) {
                lifecycle::move(c, attachment, InvoiceStatus::merged, caller.user.email,
                                {{"merged_into", id}});
            }
            lifecycle::note(c, invoice, "ReceivedInvoiceAttachmentsMerged", caller.user.email,
                            {{"attachments", merge}});
        }
        invoice.processed_by = caller.user.email;
        lifecycle::move(c, invoice, InvoiceStatus::confirmed, caller.user.email,
                        {{"details", invoice.details}});
        // A folder-export unit's files are fetched by a user's machine, so nothing is sent from
        // here.
        return !flow.folder_export;
    });
    // Reached only when the write wrote nothing; the caller may send the request again with
    // ignore_duplicate_check.
    if (duplicate) {
        // The tenant hears of it whether or not the reviewer then confirms anyway.
        notifications_.duplicate_found(id, duplicate->first, duplicate->second);
        throw ApiError(
            400, "INVOICE_NUMBER_EXISTS", kAlreadyConfirmed,
            json{{"supplier_vat_id", duplicate->first}, {"invoice_number", duplicate->second}});
    }
    if (deliver) {
        // Runs after the write has returned, outside its transaction.
        export_.deliver(id, caller.user.email);
    }
}

// Merging reads every page of every file in a worker, so it happens before the write transaction,
// which holds every other writer while it lasts. Nothing when the document is not in the caller's
// review or a document is not one the caller may use: the write refuses that with its reason, and
// a document out of review gets no merged file.
std::optional<InvoiceReview::MergedFile>
InvoiceReview::merged_before_writing(const Caller& caller, const std::string& id,
                                     const std::vector<std::string>& attachments) {
    if (attachments.empty()) {
        return std::nullopt;
    }
    // The invoice comes first so the keys match the order confirm builds.
    std::vector<std::string> ids{id};
    ids.insert(ids.end(), attachments.begin(), attachments.end());
    MergedFile merged;
    const bool usable = context_.db.read([&](Connection& c) {
        for (const auto& one : ids) {
            auto found = invoices::find(c, one);
            if (!found || found->tenant_id != caller.tenant_id ||
                !caller.may_see_unit(found->business_unit_id) ||
                (!found->adjusted_file_key && !found->file_key)) {
                return false;
            }
            // Only the invoice itself must be in the caller's review; the attachments' statuses
            // are left to confirm.
            if (one == id && (found->status != InvoiceStatus::in_review ||
                              found->lock_holder != caller.user.aggregate_id)) {
                return false;
            }
            merged.keys.push_back(InvoiceFiles::pdf_key(*found));
        }
        return true;
    });
    if (!usable) {
        return std::nullopt;
    }
    std::vector<std::string> pdfs;
    for (const auto& key : merged.keys) {
        pdfs.push_back(files_.originals.get(key));
    }
    // Every PDF is loaded into memory before merging.
    merged.key = files_.originals.put(extraction_.merge_pdfs(pdfs));
    return merged;
}

void InvoiceReview::reject(const Caller& caller, const std::string& id) {
    require_role(caller, Role::bu_user);
    context_.db.write([&](Connection& c) {
        auto invoice = visible_invoice(c, caller, id);
        require_lock_holder(invoice, caller);
        // In the move table only extraction_finished and in_review lead to rejected, so a document
        // waiting for review must be opened first.
        lifecycle::require(invoice, InvoiceStatus::rejected);
        invoice.processed_by = caller.user.email;
        lifecycle::move(c, invoice, InvoiceStatus::rejected, caller.user.email);
    });
}

void InvoiceReview::bad_model(const Caller& caller, const std::string& id) {
    require_role(caller, Role::bu_user);
    // Read only to give a 404 for an invoice the caller may not see; nothing is stored.
    context_.db.read([&](Connection& c) { visible_invoice(c, caller, id); });
    log::info("Bad extraction model reported",
              {{"invoice_id", id}, {"user_id", caller.user.aggregate_id}});
}

void InvoiceReview::put_to_waiting_review(const Caller& caller, const std::string& id) {
    require_role(caller, Role::bu_user);
    context_.db.write([&](Connection& c) {
        auto invoice = visible_invoice(c, caller, id);
        // An administrator may send back what another reviewer holds.
        if (!caller.at_least(Role::bu_admin)) {
            // The move table allows sending back from in_review, confirmed, exported, export_error
            // and rejected.
            require_lock_holder(invoice, caller);
        }
        lifecycle::move(c, invoice, InvoiceStatus::waiting_review, caller.user.email);
    });
}

void InvoiceReview::retry_extraction(const Caller& caller, const std::string& id) {
    require_role(caller, Role::bu_admin);
    context_.db.write([&](Connection& c) {
        auto invoice = visible_invoice(c, caller, id);
        // Extracting again starts over what a reviewer sees; a document not read yet is on its way.
        const bool allowed =
            invoice.status != InvoiceStatus::created &&
            (invoice.status != InvoiceStatus::extraction_failed || invoice.extraction_failed);
        if (!allowed) {
            throw lifecycle::wrong_status(invoice);
        }
        // Cleared before the move so the row is stored with it false.
        invoice.extraction_failed = false;
        lifecycle::move(c, invoice, InvoiceStatus::extraction_in_progress, caller.user.email);
    });
    // Queued after the write returns, so the worker reads the status this write set.
    processing_.queue(id);
}

int InvoiceReview::release_idle_locks(std::int64_t now) {
    return context_.db.write([&](Connection& c) {
        int released = 0;
        // Each cutoff is now minus its limit; at now 10000 with the default 1800 s review limit
        // the store receives 8200.
        for (const auto& id :
             invoices::idle_locks(c, InvoiceStatus::in_review, now - review_lock_idle_seconds_)) {
            auto invoice = invoices::find(c, id);
            lifecycle::move(c, *invoice, InvoiceStatus::waiting_review, "system",
                            {{"reason", "The review lock was released after its idle time."}});
            ++released;
        }
        for (const auto& id :
             invoices::idle_locks(c, InvoiceStatus::in_export, now - export_lock_idle_seconds_)) {
            auto invoice = invoices::find(c, id);
            // Returns the export lock to the status it was taken from, confirmed when none was
            // recorded; move then clears the lock fields.
            const auto before = invoice->status_before_lock.value_or(InvoiceStatus::confirmed);
            lifecycle::move(c, *invoice, before, "system",
                            {{"reason", "The export lock was released after its idle time."}});
            ++released;
        }
        return released;
    });
}

void InvoiceReview::sweep() {
    std::unique_lock lock(sweeper_mutex_);
    // wait_for returns true only once stopping_ is set, and false after each 30-second timeout,
    // which runs a sweep.
    while (!sweeper_wake_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_; })) {
        // The mutex is released during the sweep so the destructor can set stopping_ without
        // waiting on the database.
        lock.unlock();
        try {
            if (const int released = release_idle_locks(clock::now_s()); released > 0) {
                log::info("Idle locks released", {{"count", released}});
            }
        } catch (const std::exception& e) {
            log::error("Releasing idle locks failed", {{"error", e.what()}});
        }
        lock.lock();
    }
}

} // namespace korvel::service
