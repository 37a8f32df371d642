// The stages wired together, and the lists that read across them.

#include "service/invoices/received_invoice_service.h"

#include "service/invoices/invoice_records.h"

namespace korvel::service {

using store::Connection;
namespace invoices = store::received_invoice_store;

// Members are built in declaration order: extraction_ first, then files_, export_, processing_,
// intake_ and review_, each handed references to those before it. Because extraction_ is declared
// ahead of the stages, dereferencing it in their initializers is valid; declaring it after them
// would hand them a null pointer.
ReceivedInvoiceService::ReceivedInvoiceService(Context& context, const DocumentSettings& settings,
                                               documents::FileAddressSigner signer,
                                               std::unique_ptr<Extraction> extraction,
                                               NotificationService& notifications)
    : context_(context), extraction_(std::move(extraction)),
      files_(settings.files, std::move(signer), context.settings.origin),
      export_(context, files_, settings.outbox),
      processing_(context, files_, *extraction_, export_, notifications, settings.workers),
      intake_(context, files_, *extraction_, processing_),
      review_(context, files_, *extraction_, processing_, export_, notifications, settings) {}

std::vector<store::ReceivedInvoiceEvent>
ReceivedInvoiceService::events(const Caller& caller, const std::string& id, int limit) {
    return context_.db.read([&](Connection& c) {
        // Its result is discarded. The lookup runs only for its check on the caller, inside the
        // same read and before any event is fetched.
        visible_invoice(c, caller, id);
        // The store answers newest first. The move iterators walk it backwards, so [e9, e8, e7]
        // comes out as [e7, e8, e9] without copying the events.
        auto latest_first = invoices::events(c, id, limit);
        return std::vector<store::ReceivedInvoiceEvent>(
            std::make_move_iterator(latest_first.rbegin()),
            std::make_move_iterator(latest_first.rend()));
    });
}

Listing<InvoiceView> ReceivedInvoiceService::list(const Caller& caller, store::InvoiceFilter filter,
                                                  const std::optional<store::Page>& page) {
    // An explicitly asked unit is checked before the filter is overwritten. Tenant and units then
    // always come from the caller, so a filter can never reach past them.
    if (filter.business_unit_id && !caller.may_see_unit(*filter.business_unit_id)) {
        throw forbidden("The business unit is outside your authorized units.");
    }
    filter.tenant_id = caller.tenant_id;
    filter.units = caller.visible_units();
    return context_.db.read([&](Connection& c) {
        auto listed = invoices::list(c, filter, page);
        std::vector<InvoiceView> found;
        for (auto& invoice : listed.invoices) {
            found.push_back(files_.view(std::move(invoice)));
        }
        // The listing starts with stopped_at as last_id, and a full page replaces it. With a limit
        // of 20, twenty rows give the 20th aggregate_id, while twelve rows keep stopped_at (or
        // none).
        return listing(
            std::move(found), page,
            [](const InvoiceView& shown) { return shown.invoice.aggregate_id; },
            std::move(listed.stopped_at));
    });
}

Listing<InvoiceView>
ReceivedInvoiceService::waiting_review(const Caller& caller, const std::string& unit_id,
                                       const std::optional<store::Page>& page) {
    store::InvoiceFilter filter;
    filter.business_unit_id = unit_id;
    filter.statuses =
        std::vector<InvoiceStatus>{InvoiceStatus::waiting_review, InvoiceStatus::in_review};
    // One read for the unit's check and its page: list's read joins this one.
    return context_.db.read([&](Connection& c) {
        // list() sets tenant and units itself, so this only adds the unit check, inside the same
        // read.
        visible_unit(c, caller, unit_id);
        return list(caller, filter, page);
    });
}

std::map<std::string, std::vector<InvoiceView>>
ReceivedInvoiceService::waiting_export(const Caller& caller) {
    store::InvoiceFilter filter;
    filter.tenant_id = caller.tenant_id;
    filter.units = caller.visible_units();
    filter.statuses = std::vector<InvoiceStatus>{InvoiceStatus::confirmed};
    // Ascending order is what makes each unit's vector oldest first. No page is passed, so every
    // confirmed invoice the caller may see is read.
    filter.ascending = true;
    return context_.db.read([&](Connection& c) {
        std::map<std::string, std::vector<InvoiceView>> per_unit;
        for (auto& invoice : invoices::list(c, filter, std::nullopt).invoices) {
            // The unit id is copied before the invoice is moved into the view.
            const std::string unit_id = invoice.business_unit_id;
            per_unit[unit_id].push_back(files_.view(std::move(invoice)));
        }
        return per_unit;
    });
}

} // namespace korvel::service
