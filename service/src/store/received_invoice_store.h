#pragma once

#include "store/database.h"
#include "store/invoice_status.h"
#include "store/json_column.h"
#include "store/page.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::store {

using nlohmann::json;

struct ReceivedInvoice {
    std::string aggregate_id;
    std::string tenant_id;
    std::string business_unit_id;
    InvoiceStatus status = InvoiceStatus::created;
    std::int64_t version = 1;
    std::string original_file_name;
    std::string original_key;
    std::string original_media_type;
    std::optional<std::string> file_key;
    std::optional<std::string> adjusted_file_key;
    bool batch = false;
    json source;
    std::optional<std::string> document_type_name;
    std::optional<std::string> recognition_type;
    json received_details;
    json text_blocks;
    json details;
    json confirmed_invoice; // the details as read at confirmation; null before
    bool is_proforma = false;
    std::optional<std::string> processed_by;
    bool extraction_failed = false;
    std::optional<std::string> supplier_name;
    std::optional<std::string> supplier_vat_id;
    std::optional<std::string> invoice_number;
    std::optional<std::string> lock_holder;
    std::optional<std::int64_t> lock_taken_at;
    std::optional<InvoiceStatus> status_before_lock;
    // The e-SLOG and envelope files built for the current export lock.
    std::optional<std::string> export_xml_key;
    std::optional<std::string> export_envelope_key;
    std::string created_at;
    std::string updated_at;
};

struct ReceivedInvoiceEvent {
    std::string event_id;
    std::string entity_id;
    std::string name;
    std::string event_time;
    std::optional<std::string> modified_by;
    std::int64_t version = 0;
    json event_json;
};

// Filters of the received-invoice lists; every member is optional.
struct InvoiceFilter {
    std::string tenant_id;
    std::optional<std::vector<std::string>> units; // nullopt: every unit of the tenant
    std::optional<std::string> business_unit_id;
    std::optional<std::vector<InvoiceStatus>> statuses;
    std::optional<std::string> from_date; // YYYY-MM-DD, inclusive, on created_at
    std::optional<std::string> to_date;   // YYYY-MM-DD, inclusive
    std::optional<std::string> file_name; // parts of the text, case-insensitive
    std::optional<std::string> supplier_name;
    std::optional<std::string> supplier_vat_id;
    std::optional<std::string> invoice_number;
    bool ascending = false;
};

// A page of a list. A search that looks through a bounded number of rows may stop before the page
// is full; `stopped_at` then names the last invoice it looked at, where the next page goes on.
struct InvoicePage {
    std::vector<ReceivedInvoice> invoices;
    std::optional<std::string> stopped_at;
};

namespace received_invoice_store {

std::optional<ReceivedInvoice> find(Connection& c, const std::string& id);
void insert(Connection& c, const ReceivedInvoice& invoice);
// Writes every column of the record and raises its version; the caller holds the write lock.
void update(Connection& c, ReceivedInvoice& invoice);

// Takes (or renews, for its holder) the review lock.
bool take_review_lock(Connection& c, const std::string& id, const std::string& holder,
                      std::int64_t now, const std::string& updated_at);
// Takes the export lock from any status of `from`, remembering the status it left; the files
// of an earlier lock are forgotten.
bool take_export_lock(Connection& c, const std::string& id, const std::string& holder,
                      std::int64_t now, const std::string& updated_at,
                      const std::vector<InvoiceStatus>& from);
// Remembers the export files built from the record at `version`; false when it has moved on.
bool remember_export_files(Connection& c, const std::string& id, std::int64_t version,
                           const std::string& xml_key, const std::string& envelope_key);
// Ids of locks in `status` taken before `taken_before`.
std::vector<std::string> idle_locks(Connection& c, InvoiceStatus status, std::int64_t taken_before);

// Summaries only: the contents (details, received_details, text_blocks) stay empty.
InvoicePage list(Connection& c, const InvoiceFilter& filter, const std::optional<Page>& page);
std::vector<ReceivedInvoice> in_status(Connection& c, const std::vector<InvoiceStatus>& statuses);
std::int64_t count_in_unit(Connection& c, const std::string& unit_id,
                           const std::vector<InvoiceStatus>& statuses);
// Another confirmed or exported invoice of the tenant with this supplier and number.
bool number_taken(Connection& c, const std::string& tenant_id, const std::string& supplier_vat_id,
                  const std::string& invoice_number, const std::string& except_id);

void add_event(Connection& c, const ReceivedInvoiceEvent& event);
std::vector<ReceivedInvoiceEvent> events(Connection& c, const std::string& entity_id, int limit);

std::optional<std::pair<std::string, std::string>>
submission(Connection& c, const std::string& user_id, const std::string& key);
void remember_submission(Connection& c, const std::string& user_id, const std::string& key,
                         const std::string& request_hash, const std::string& answer,
                         const std::string& created_at);

} // namespace received_invoice_store
} // namespace korvel::store
