#pragma once

// What callers hand the received-invoice stages and get back from them.

#include "service/invoices/lifecycle.h"
#include "store/received_invoice_store.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvel::service {

using nlohmann::json;

// The largest file a submission takes, however it arrives.
inline constexpr std::size_t kMaxFileBytes = 35 * 1024 * 1024;

struct DocumentSettings {
    std::filesystem::path files;  // originals and the PDFs made from them
    std::filesystem::path outbox; // deliveries of units exported by the service itself
    std::int64_t review_lock_idle_seconds = 30 * 60;
    std::int64_t export_lock_idle_seconds = 5 * 60;
    int workers = 2;
};

// A file handed out by a signed address.
struct ServedFile {
    std::string bytes;
    std::string content_type;
    std::string name;
};

// A document handed in by a caller: the decoded file and the members read beside it.
struct DocumentInput {
    std::string bytes;
    std::string file_name;
    // Not read for an API key, whose documents go to its processing unit.
    std::optional<std::string> business_unit_id;
};

// The caller's idempotency key of a submission and the hash of the request it came with.
struct IdempotencyKey {
    std::string key;
    std::string request_hash;
};

// The document a submission recorded, or the one an earlier submission under the same key did.
struct Receipt {
    std::string id;
    InvoiceStatus status = InvoiceStatus::created;
    bool created = false; // false: the key named a document received before
};

// A received invoice with signed addresses of its PDFs, as callers are shown it.
struct InvoiceView {
    store::ReceivedInvoice invoice;
    std::optional<std::string> file_address;          // none until a PDF was made
    std::optional<std::string> adjusted_file_address; // none without merged attachments
};

// What a reviewer confirms: the corrected document content and how to treat it.
struct ConfirmInput {
    json details; // fields, VAT rows and line items, checked for their form by the reader
    bool is_proforma = false;
    std::vector<std::string> merge_attachments;
    bool ignore_duplicate_check = false;
};

// Signed addresses of an invoice's export files.
struct ExportData {
    std::string xml_address;
    std::string original_address;
    std::string file_name;
    std::optional<std::string> envelope_address; // when the unit exports an envelope
};

} // namespace korvel::service
