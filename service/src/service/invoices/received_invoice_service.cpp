// Submission of documents and the reading of received invoices and their events.

#include "service/invoices/received_invoice_road.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "documents/file_name.h"
#include "service/listing.h"
#include "store/business_unit_store.h"
#include "store/tenant_store.h"

namespace korvel::service {

using nlohmann::json;
using store::BusinessUnit;
using store::Connection;
namespace invoices = store::received_invoice_store;

namespace {

// An idempotent submission's answer is kept in this form, so a repeat is answered as the first.
std::string remembered_answer(const std::string& id) {
    return json{{"aggregate_id", id}, {"status", store::status_text(InvoiceStatus::created)}}
        .dump();
}

Receipt receipt_of(const std::string& remembered) {
    const json answer = json::parse(remembered);
    return {answer.at("aggregate_id").get<std::string>(),
            store::kInvoiceStatusText.stored(answer.at("status").get<std::string>()), false};
}

} // namespace

ReceivedInvoiceService::ReceivedInvoiceService(Context& context, const DocumentSettings& settings,
                                               documents::FileAddressSigner signer,
                                               std::unique_ptr<Extraction> extraction)
    : road_(std::make_unique<Road>(context, settings, std::move(signer), std::move(extraction))) {
    // Work a crash or a stop left unfinished is taken up again.
    const auto unfinished = context.db.read([](Connection& c) {
        return invoices::in_status(c,
                                   {InvoiceStatus::created, InvoiceStatus::extraction_in_progress});
    });
    for (const auto& invoice : unfinished) {
        road_->queue.push(invoice.aggregate_id);
    }
    road_->sweeper = std::thread([this] { road_->sweep(); });
}

ReceivedInvoiceService::~ReceivedInvoiceService() {
    {
        std::lock_guard lock(road_->sweeper_mutex);
        road_->stopping = true;
    }
    road_->sweeper_wake.notify_all();
    road_->sweeper.join();
}

std::optional<Receipt> ReceivedInvoiceService::repeated(const Caller& caller,
                                                        const IdempotencyKey& key) {
    if (key.key.empty() || key.key.size() > 200) {
        throw validation_error("Idempotency-Key",
                               "The Idempotency-Key header must have 1 to 200 characters.");
    }
    const auto earlier = road_->context.db.read(
        [&](Connection& c) { return invoices::submission(c, caller.user.aggregate_id, key.key); });
    if (!earlier) {
        return std::nullopt;
    }
    if (earlier->first != key.request_hash) {
        throw ApiError(422, "IDEMPOTENCY_KEY_REUSED",
                       "This Idempotency-Key was used for another request.");
    }
    return receipt_of(earlier->second);
}

Receipt ReceivedInvoiceService::submit(const Caller& caller, DocumentInput document, bool batch,
                                       const std::optional<IdempotencyKey>& key) {
    Road& r = *road_;
    const std::string user_id = caller.user.aggregate_id;
    if (document.bytes.size() > kMaxFileBytes) {
        throw ApiError(413, "PAYLOAD_TOO_LARGE", "The file is larger than 35 MiB.");
    }
    // A key's documents go to its processing unit, whatever the request names.
    const std::string unit_id = caller.processing_unit
                                    ? *caller.processing_unit
                                    : document.business_unit_id.value_or(std::string());
    r.context.db.read([&](Connection& c) {
        const auto unit = store::business_unit_store::find(c, unit_id);
        if (!unit || unit->tenant_id != caller.tenant_id) {
            throw not_found("Business unit");
        }
        if (!caller.may_see_unit(unit_id)) {
            throw forbidden("The business unit is outside your authorized units.");
        }
        require_role(caller, Role::bu_user);
        if (!unit->active) {
            throw ApiError(400, "BUSINESS_UNIT_INACTIVE", "The business unit is not active.");
        }
    });
    return r.record(caller.tenant_id, unit_id, std::move(document.bytes),
                    documents::safe_file_name(document.file_name), batch,
                    {{"type", "UPLOAD"},
                     {"user_id", user_id},
                     {"uploaded_by", caller.user.email},
                     {"from_email", nullptr},
                     {"subject", nullptr}},
                    caller.user.email,
                    [&](Connection& c, const std::string& id) -> std::optional<Receipt> {
                        if (!key) {
                            return std::nullopt;
                        }
                        if (const auto earlier = invoices::submission(c, user_id, key->key)) {
                            return receipt_of(earlier->second); // a parallel twin committed first
                        }
                        invoices::remember_submission(c, user_id, key->key, key->request_hash,
                                                      remembered_answer(id), now_text());
                        return std::nullopt;
                    });
}

std::string ReceivedInvoiceService::receive(const std::string& tenant_id,
                                            const std::string& unit_id, const std::string& bytes,
                                            const std::string& file_name, const json& source) {
    return road_
        ->record(tenant_id, unit_id, bytes, documents::safe_file_name(file_name), false, source,
                 "system", nullptr)
        .id;
}

Receipt ReceivedInvoiceService::receive_mail(const store::BusinessUnit& unit, std::string bytes,
                                             const std::string& file_name, const json& source,
                                             const std::string& key) {
    Road& r = *road_;
    if (bytes.size() > kMaxFileBytes) {
        throw ApiError(413, "PAYLOAD_TOO_LARGE", "The file is larger than 35 MiB.");
    }
    const bool batch = r.context.db.read([&](Connection& c) {
        const json processing = effective_configuration(
            unit, store::tenant_store::find(c, unit.tenant_id),
            &BusinessUnit::processing_configuration, &store::Tenant::processing_configuration);
        return processing.is_object() && processing.value("batch_splitting", false);
    });
    // Remembered under the unit's mailbox, apart from any user's keys.
    const std::string owner = "inbox:" + unit.aggregate_id;
    const std::string request_hash = crypto::sha256_hex(bytes);
    return r.record(unit.tenant_id, unit.aggregate_id, std::move(bytes),
                    documents::safe_file_name(file_name), batch, source, "system",
                    [&](Connection& c, const std::string& id) -> std::optional<Receipt> {
                        if (const auto earlier = invoices::submission(c, owner, key)) {
                            return receipt_of(earlier->second);
                        }
                        invoices::remember_submission(c, owner, key, request_hash,
                                                      remembered_answer(id), now_text());
                        return std::nullopt;
                    });
}

InvoiceView ReceivedInvoiceService::get(const Caller& caller, const std::string& id,
                                        bool put_in_review) {
    Road& r = *road_;
    return r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        // Read-only users look without locking.
        if (put_in_review && caller.at_least(Role::bu_user)) {
            if (auto locked = lifecycle::take_review_lock(c, invoice, caller.user.aggregate_id,
                                                          caller.user.email)) {
                invoice = std::move(*locked);
            } else if (invoice.status == InvoiceStatus::in_review) {
                throw lifecycle::already_in_review();
            }
        }
        return r.view(std::move(invoice));
    });
}

std::vector<store::ReceivedInvoiceEvent>
ReceivedInvoiceService::events(const Caller& caller, const std::string& id, int limit) {
    Road& r = *road_;
    return r.context.db.read([&](Connection& c) {
        r.visible(c, caller, id);
        auto latest_first = invoices::events(c, id, limit);
        return std::vector<store::ReceivedInvoiceEvent>(
            std::make_move_iterator(latest_first.rbegin()),
            std::make_move_iterator(latest_first.rend()));
    });
}

Listing<InvoiceView> ReceivedInvoiceService::list(const Caller& caller, store::InvoiceFilter filter,
                                                  const std::optional<store::Page>& page) {
    Road& r = *road_;
    if (filter.business_unit_id && !caller.may_see_unit(*filter.business_unit_id)) {
        throw forbidden("The business unit is outside your authorized units.");
    }
    filter.tenant_id = caller.tenant_id;
    filter.units = caller.visible_units();
    return r.context.db.read([&](Connection& c) {
        std::vector<InvoiceView> found;
        for (auto& invoice : invoices::list(c, filter, page)) {
            found.push_back(r.view(std::move(invoice)));
        }
        return listing(std::move(found), page,
                       [](const InvoiceView& shown) { return shown.invoice.aggregate_id; });
    });
}

Listing<InvoiceView>
ReceivedInvoiceService::waiting_review(const Caller& caller, const std::string& unit_id,
                                       const std::optional<store::Page>& page) {
    Road& r = *road_;
    r.context.db.read([&](Connection& c) {
        const auto unit = store::business_unit_store::find(c, unit_id);
        if (!unit || unit->tenant_id != caller.tenant_id) {
            throw not_found("Business unit");
        }
        if (!caller.may_see_unit(unit_id)) {
            throw forbidden("The business unit is outside your authorized units.");
        }
    });
    store::InvoiceFilter filter;
    filter.business_unit_id = unit_id;
    filter.statuses =
        std::vector<InvoiceStatus>{InvoiceStatus::waiting_review, InvoiceStatus::in_review};
    return list(caller, filter, page);
}

std::map<std::string, std::vector<InvoiceView>>
ReceivedInvoiceService::waiting_export(const Caller& caller) {
    Road& r = *road_;
    store::InvoiceFilter filter;
    filter.tenant_id = caller.tenant_id;
    filter.units = caller.visible_units();
    filter.statuses = std::vector<InvoiceStatus>{InvoiceStatus::confirmed};
    filter.ascending = true;
    return r.context.db.read([&](Connection& c) {
        std::map<std::string, std::vector<InvoiceView>> per_unit;
        for (auto& invoice : invoices::list(c, filter, std::nullopt)) {
            const std::string unit_id = invoice.business_unit_id;
            per_unit[unit_id].push_back(r.view(std::move(invoice)));
        }
        return per_unit;
    });
}

int ReceivedInvoiceService::release_idle_locks(std::int64_t now_s) {
    return road_->release_idle_locks(now_s);
}

void ReceivedInvoiceService::wait_until_processed() {
    road_->queue.wait_idle();
}

} // namespace korvel::service
