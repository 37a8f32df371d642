/*
 * Keeps the table of allowed status moves of a received invoice and the writes that carry them
 * out. Each move checks its pair against kMoves, updates the row, clears the lock fields unless it
 * arrives in a lock status, and appends an event named after the new status. The two lock takers
 * leave the conditional update to the store and record an event only when it took the lock;
 * take_export_lock derives from the table which statuses it may lock from.
 */
#include "service/invoices/lifecycle.h"

#include "core/clock.h"
#include "core/crypto.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvel::service {

using nlohmann::json;
using store::Connection;
using store::ReceivedInvoice;
namespace invoices = store::received_invoice_store;

namespace {

using S = InvoiceStatus;

// allows searches these pairs, so a move missing here is refused everywhere; adding a pair into
// in_export also lets take_export_lock lock from that status through sources_of.
constexpr std::array<std::pair<S, S>, 33> kMoves{{
    // Processing. A document cut from a batch is created and finished in one step.
    {S::created, S::extraction_in_progress},
    {S::created, S::extraction_finished},
    {S::extraction_in_progress, S::extraction_finished},
    {S::extraction_in_progress, S::extraction_failed},
    {S::extraction_finished, S::waiting_review},
    {S::extraction_finished, S::confirmed}, // units that confirm without review
    {S::extraction_finished, S::rejected},  // tenants that refuse documents lacking key data
    // Review, and extracting again.
    {S::waiting_review, S::in_review},
    {S::waiting_review, S::extraction_in_progress},
    {S::in_review, S::confirmed},
    {S::in_review, S::rejected},
    {S::in_review, S::waiting_review},
    {S::in_review, S::extraction_in_progress},
    {S::extraction_failed, S::extraction_in_progress},
    // Sent back to review.
    {S::confirmed, S::waiting_review},
    {S::exported, S::waiting_review},
    {S::export_error, S::waiting_review},
    {S::rejected, S::waiting_review},
    // Export; a released export lock returns to where it was taken.
    {S::confirmed, S::in_export},
    {S::exported, S::in_export},
    {S::export_error, S::in_export},
    {S::in_export, S::exported},
    {S::in_export, S::export_error},
    {S::in_export, S::confirmed},
    // Exporting again into a folder waits for the next export there.
    {S::exported, S::confirmed},
    {S::export_error, S::confirmed},
    // Merged as an attachment into another invoice: any document not yet confirmed.
    {S::created, S::merged},
    {S::extraction_in_progress, S::merged},
    {S::extraction_finished, S::merged},
    {S::extraction_failed, S::merged},
    {S::waiting_review, S::merged},
    {S::in_review, S::merged},
    {S::rejected, S::merged},
}};

// The event a move writes is named after where it arrives.
const char* event_of(InvoiceStatus to) {
    switch (to) {
    case S::created:
        return "ReceivedInvoiceCreated";
    case S::extraction_in_progress:
        return "ReceivedInvoiceExtractionStarted";
    case S::extraction_finished:
        return "ReceivedInvoiceExtractionFinished";
    case S::extraction_failed:
        return "ReceivedInvoiceExtractionFailed";
    case S::waiting_review:
        return "ReceivedInvoiceWaitingReview";
    case S::in_review:
        return "ReceivedInvoiceInReview";
    case S::confirmed:
        return "ReceivedInvoiceConfirmed";
    case S::in_export:
        return "ReceivedInvoiceInExport";
    case S::exported:
        return "ReceivedInvoiceExported";
    case S::export_error:
        return "ReceivedInvoiceExportError";
    case S::rejected:
        return "ReceivedInvoiceRejected";
    case S::merged:
        return "ReceivedInvoiceMerged";
    }
    // Reached only for a value outside the named statuses.
    return "ReceivedInvoiceChanged";
}

// Only these two statuses keep lock_holder, lock_taken_at and status_before_lock through a move.
bool holds_lock(InvoiceStatus status) {
    return status == S::in_review || status == S::in_export;
}

} // namespace

std::string now_text() {
    return clock::iso8601(clock::now_ms());
}

namespace lifecycle {

bool allows(InvoiceStatus from, InvoiceStatus to) {
    // A linear scan over the 33 pairs.
    return std::find(kMoves.begin(), kMoves.end(), std::pair(from, to)) != kMoves.end();
}

std::vector<InvoiceStatus> sources_of(InvoiceStatus to) {
    // Example: for in_export this gives confirmed, exported and export_error.
    std::vector<InvoiceStatus> from;
    for (const auto& [source, target] : kMoves) {
        if (target == to) {
            from.push_back(source);
        }
    }
    return from;
}

ApiError wrong_status(const ReceivedInvoice& invoice) {
    // A 409 carrying the current status both in the message and as its detail.
    const std::string status = store::status_text(invoice.status);
    return ApiError(409, "INVALID_STATUS", "The invoice cannot do this in status " + status + ".",
                    json{{"status", status}});
}

ApiError already_in_review() {
    return ApiError(409, "INVOICE_ALREADY_IN_REVIEW", "The invoice is already in review.",
                    json{{"status", store::status_text(S::in_review)}});
}

void require(const ReceivedInvoice& invoice, InvoiceStatus to) {
    if (!allows(invoice.status, to)) {
        throw wrong_status(invoice);
    }
}

void note(Connection& c, const ReceivedInvoice& invoice, const std::string& name,
          const std::string& by, json extra) {
    store::ReceivedInvoiceEvent e;
    e.event_id = crypto::uuid4();
    e.entity_id = invoice.aggregate_id;
    e.name = name;
    e.event_time = now_text();
    e.modified_by = by;
    e.version = invoice.version;
    // The fixed members below overwrite any key of the same name in extra; version is taken from
    // the invoice as passed.
    extra["name"] = name;
    extra["entity_id"] = invoice.aggregate_id;
    extra["status"] = store::status_text(invoice.status);
    extra["version"] = invoice.version;
    extra["event_time"] = e.event_time;
    extra["modified_by"] = by;
    e.event_json = std::move(extra);
    invoices::add_event(c, e);
}

void create(Connection& c, const ReceivedInvoice& invoice, const std::string& by, json extra) {
    // Inserts without checking the move table; the event records whatever status the invoice was
    // built with.
    invoices::insert(c, invoice);
    note(c, invoice, event_of(S::created), by, std::move(extra));
}

void move(Connection& c, ReceivedInvoice& invoice, InvoiceStatus to, const std::string& by,
          json extra) {
    // Checked first, so a refused move throws before the invoice is touched.
    require(invoice, to);
    invoice.status = to;
    invoice.updated_at = now_text();
    // Leaving a lock status clears the holder, time and prior status, as in_review to
    // waiting_review or in_export back to confirmed does.
    if (!holds_lock(to)) {
        invoice.lock_holder.reset();
        invoice.lock_taken_at.reset();
        invoice.status_before_lock.reset();
    }
    invoices::update(c, invoice);
    note(c, invoice, event_of(to), by, std::move(extra));
}

std::optional<ReceivedInvoice> take_review_lock(Connection& c, const ReceivedInvoice& invoice,
                                                const std::string& holder, const std::string& by) {
    // The store decides whether the lock is taken; nothing is written here when it is not.
    if (!invoices::take_review_lock(c, invoice.aggregate_id, holder, clock::now_s(), now_text())) {
        return std::nullopt;
    }
    // Read again so the caller gets the lock fields the store set.
    auto locked = *invoices::find(c, invoice.aggregate_id);
    if (invoice.status != S::in_review) { // a holder renewing its lock moves nothing
        note(c, locked, event_of(S::in_review), by);
    }
    return locked;
}

std::optional<ReceivedInvoice> take_export_lock(Connection& c, const std::string& id,
                                                const std::string& holder, const std::string& by) {
    // The store receives the allowed sources, so it locks only from confirmed, exported or
    // export_error.
    if (!invoices::take_export_lock(c, id, holder, clock::now_s(), now_text(),
                                    sources_of(S::in_export))) {
        return std::nullopt;
    }
    auto locked = *invoices::find(c, id);
    // Unlike the review lock, every export lock taken writes an event.
    note(c, locked, event_of(S::in_export), by);
    return locked;
}

} // namespace lifecycle
} // namespace korvel::service
