/*
 * Takes documents in by an authenticated upload, a plain system receive or a unit's mailbox, and
 * sends each of them through record. record reads the file type from the bytes, stores the bytes,
 * writes the CREATED record and its usage in one transaction, and queues the document for
 * processing. Idempotency rests on remembering, under an owner and a key, each submission's
 * request hash and its answer. repeated checks this before an upload is read, and the Earlier
 * callback checks again and remembers inside the recording transaction, so a request racing a twin
 * gets the answer of whichever committed first. Inspection errors are turned into HTTP refusals.
 */
#include "service/invoices/invoice_intake.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "documents/document_error.h"
#include "documents/file_name.h"
#include "documents/file_type.h"
#include "service/invoices/invoice_files.h"
#include "service/invoices/invoice_processing.h"
#include "service/invoices/invoice_records.h"
#include "service/invoices/lifecycle.h"
#include "store/usage_store.h"

namespace korvel::service {

using nlohmann::json;
using store::Connection;
using store::ReceivedInvoice;
namespace invoices = store::received_invoice_store;

namespace {

// Maps inspection errors onto API refusals: 415 for an unsupported type, 413 for a file that is
// too large, and 400 INVALID_FILE for an unreadable one. InvalidData falls through to 400
// EXPORT_FAILED.
ApiError refusal_of(const documents::DocumentError& error) {
    switch (error.kind) {
    case documents::DocumentError::Kind::UnsupportedType:
        return ApiError(415, "UNSUPPORTED_FILE_TYPE", error.what());
    case documents::DocumentError::Kind::TooLarge:
        return ApiError(413, "PAYLOAD_TOO_LARGE", error.what());
    case documents::DocumentError::Kind::Unreadable:
        return ApiError(400, "INVALID_FILE", error.what());
    case documents::DocumentError::Kind::InvalidData:
        break;
    }
    return ApiError(400, "EXPORT_FAILED", error.what());
}

// An idempotent submission's answer is kept in this form, so a repeat is answered as the first.
std::string remembered_answer(const std::string& id) {
    // The stored status is always CREATED, the state record writes, so a repeat reports that state
    // whatever has happened to the document since.
    return json{{"aggregate_id", id}, {"status", store::status_text(InvoiceStatus::created)}}
        .dump();
}

Receipt receipt_of(const std::string& remembered) {
    // The rebuilt receipt has created set to false, so record neither counts nor queues the
    // document again.
    const json answer = json::parse(remembered);
    return {answer.at("aggregate_id").get<std::string>(),
            store::kInvoiceStatusText.stored(answer.at("status").get<std::string>()), false};
}

} // namespace

std::optional<Receipt> InvoiceIntake::repeated(const Caller& caller, const IdempotencyKey& key) {
    // An empty key or one longer than 200 characters is refused before any lookup.
    if (key.key.empty() || key.key.size() > 200) {
        throw validation_error("Idempotency-Key",
                               "The Idempotency-Key header must have 1 to 200 characters.");
    }
    // Submissions are kept per user id, so the same key sent by two users makes two separate
    // entries.
    const auto earlier = context_.db.read(
        [&](Connection& c) { return invoices::submission(c, caller.user.aggregate_id, key.key); });
    if (!earlier) {
        return std::nullopt;
    }
    // The same key with a different request hash is refused with 422 instead of being answered
    // with the earlier receipt.
    if (earlier->first != key.request_hash) {
        throw ApiError(422, "IDEMPOTENCY_KEY_REUSED",
                       "This Idempotency-Key was used for another request.");
    }
    return receipt_of(earlier->second);
}

Receipt InvoiceIntake::submit(const Caller& caller, DocumentInput document, bool batch,
                              const std::optional<IdempotencyKey>& key) {
    const std::string user_id = caller.user.aggregate_id;
    // The size limit is checked before the unit lookup and before anything is stored.
    if (document.bytes.size() > kMaxFileBytes) {
        throw ApiError(413, "PAYLOAD_TOO_LARGE", "The file is larger than 35 MiB.");
    }
    // A key's documents go to its processing unit, whatever the request names.
    const std::string unit_id = caller.processing_unit
                                    ? *caller.processing_unit
                                    : document.business_unit_id.value_or(std::string());
    // The unit's visibility, the bu_user role and the unit being active are all checked in a read
    // before the file is inspected or stored.
    context_.db.read([&](Connection& c) {
        const auto unit = visible_unit(c, caller, unit_id);
        require_role(caller, Role::bu_user);
        if (!unit.active) {
            throw ApiError(400, "BUSINESS_UNIT_INACTIVE", "The business unit is not active.");
        }
    });
    return record(caller.tenant_id, unit_id, std::move(document.bytes),
                  documents::safe_file_name(document.file_name), batch,
                  {{"type", "UPLOAD"},
                   {"user_id", user_id},
                   {"uploaded_by", caller.user.email},
                   {"from_email", nullptr},
                   {"subject", nullptr}},
                  caller.user.email,
                  [&](Connection& c, const std::string& id) -> std::optional<Receipt> {
                      // Without a key there is nothing to remember, so the document is always
                      // recorded.
                      if (!key) {
                          return std::nullopt;
                      }
                      // The lookup is made again inside the write, because a twin request may have
                      // committed after repeated ran. Only the key is compared here.
                      if (const auto earlier = invoices::submission(c, user_id, key->key)) {
                          return receipt_of(earlier->second); // a parallel twin committed first
                      }
                      // Remembering in the same transaction as the create makes the key and the
                      // document commit together or not at all.
                      invoices::remember_submission(c, user_id, key->key, key->request_hash,
                                                    remembered_answer(id), now_text());
                      return std::nullopt;
                  });
}

std::string InvoiceIntake::receive(const std::string& tenant_id, const std::string& unit_id,
                                   const std::string& bytes, const std::string& file_name,
                                   const json& source) {
    // The system path has no batch splitting and no idempotency, records the document as "system",
    // and returns only the id.
    return record(tenant_id, unit_id, bytes, documents::safe_file_name(file_name), false, source,
                  "system", nullptr)
        .id;
}

Receipt InvoiceIntake::receive_mail(const store::BusinessUnit& unit, std::string bytes,
                                    const std::string& file_name, const json& source,
                                    const std::string& key) {
    if (bytes.size() > kMaxFileBytes) {
        throw ApiError(413, "PAYLOAD_TOO_LARGE", "The file is larger than 35 MiB.");
    }
    // Batch splitting follows the unit's flow setting, not anything in the request.
    const bool batch =
        context_.db.read([&](Connection& c) { return flow_of(c, unit).batch_splitting; });
    // Remembered under the unit's mailbox, apart from any user's keys.
    const std::string owner = "inbox:" + unit.aggregate_id;
    // The SHA-256 of the mail bytes is stored as the request hash, but a repeat is matched on the
    // owner and key alone.
    const std::string request_hash = crypto::sha256_hex(bytes);
    return record(unit.tenant_id, unit.aggregate_id, std::move(bytes),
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

Receipt InvoiceIntake::record(const std::string& tenant_id, const std::string& unit_id,
                              std::string bytes, const std::string& file_name, bool batch,
                              json source, const std::string& by, const Earlier& earlier) {
    documents::FileType type{};
    // Inspection runs before anything is stored, so a refused file leaves no stored bytes and no
    // record.
    try {
        type = extraction_.inspect(bytes);
    } catch (const documents::DocumentError& error) {
        throw refusal_of(error);
    }
    ReceivedInvoice invoice;
    invoice.aggregate_id = crypto::uuid4();
    invoice.tenant_id = tenant_id;
    invoice.business_unit_id = unit_id;
    invoice.original_file_name = file_name;
    invoice.original_media_type = std::string(documents::media_type(type.kind));
    // The bytes are stored before the transaction. If an earlier submission answers, no record
    // refers to this stored copy.
    invoice.original_key = files_.originals.put(bytes);
    invoice.batch = batch;
    // This one millisecond timestamp sets created_at, updated_at, the source's default created_at
    // and the usage record's time.
    const std::int64_t received_at = clock::now_ms();
    invoice.created_at = invoice.updated_at = clock::iso8601(received_at);
    if (!source.contains("created_at")) {
        // Documents of one mail share the moment the mail was read, so they group together.
        source["created_at"] = invoice.created_at;
    }
    invoice.source = std::move(source);
    // Releases the file's memory before the database write, since the bytes are stored and no
    // longer needed.
    bytes = std::string();

    const Receipt receipt = context_.db.write([&](Connection& c) {
        // When earlier returns a receipt, nothing is created or counted, and that receipt comes
        // back with created set to false.
        if (earlier) {
            if (auto previous = earlier(c, invoice.aggregate_id)) {
                return *previous;
            }
        }
        lifecycle::create(c, invoice, by, {{"file_name", file_name}, {"source", invoice.source}});
        // Usage is charged with the page count read at inspection, in the same transaction as the
        // create.
        store::usage_store::record(c, tenant_id, unit_id, invoice.aggregate_id, received_at,
                                   type.pages);
        return Receipt{invoice.aggregate_id, invoice.status, true};
    });
    // Only a newly created document is queued, and only after its write has committed.
    if (receipt.created) {
        processing_.queue(invoice.aggregate_id);
    }
    return receipt;
}

} // namespace korvel::service
