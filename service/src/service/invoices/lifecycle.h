#pragma once

#include "core/errors.h"
#include "store/database.h"
#include "store/invoice_status.h"
#include "store/received_invoice_store.h"

#include <optional>
#include <string>
#include <vector>

namespace korvel::service {

using store::InvoiceStatus;

// The road a received invoice may take. Every change of its status goes through here, inside the
// caller's write transaction, so a move and its event are written together; a move the road does
// not have is refused here and nowhere else.
namespace lifecycle {

bool allows(InvoiceStatus from, InvoiceStatus to);
// The statuses an invoice may move to `to` from.
std::vector<InvoiceStatus> sources_of(InvoiceStatus to);

// 409 INVALID_STATUS, naming the status the invoice is in.
ApiError wrong_status(const store::ReceivedInvoice& invoice);
ApiError already_in_review();
// Refuses with wrong_status() a move the road does not have.
void require(const store::ReceivedInvoice& invoice, InvoiceStatus to);

// Records a new invoice (CREATED) and its event.
void create(store::Connection& c, const store::ReceivedInvoice& invoice, const std::string& by,
            nlohmann::json extra);
// Moves the invoice to `to` and writes the record and its event. A status that holds no lock
// lets go of the one it had.
void move(store::Connection& c, store::ReceivedInvoice& invoice, InvoiceStatus to,
          const std::string& by, nlohmann::json extra = nlohmann::json::object());
// An event that does not move the invoice.
void note(store::Connection& c, const store::ReceivedInvoice& invoice, const std::string& name,
          const std::string& by, nlohmann::json extra = nlohmann::json::object());

// Takes the review lock for `holder` (or renews it for its holder); the invoice as it then is,
// or nullopt when it may not be locked.
std::optional<store::ReceivedInvoice> take_review_lock(store::Connection& c,
                                                       const store::ReceivedInvoice& invoice,
                                                       const std::string& holder,
                                                       const std::string& by);
// Takes the export lock; nullopt when the invoice is not in a status that may be exported.
std::optional<store::ReceivedInvoice> take_export_lock(store::Connection& c, const std::string& id,
                                                       const std::string& holder,
                                                       const std::string& by);

} // namespace lifecycle

std::string now_text();

} // namespace korvel::service
