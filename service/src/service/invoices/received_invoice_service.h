#pragma once

#include "service/listing.h"

#include "documents/file_address.h"
#include "documents/original_store.h"
#include "service/context.h"
#include "service/identity/access.h"
#include "service/invoices/extraction.h"
#include "service/invoices/lifecycle.h"
#include "service/invoices/processing_queue.h"
#include "store/business_unit_record.h"
#include "store/received_invoice_store.h"

#include <filesystem>
#include <map>
#include <memory>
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

// The road of a received invoice: submission, processing, review and export, each status change
// with its event in the same transaction.
class ReceivedInvoiceService {
public:
    ReceivedInvoiceService(Context& context, const DocumentSettings& settings,
                           documents::FileAddressSigner signer,
                           std::unique_ptr<Extraction> extraction);
    ~ReceivedInvoiceService();

    // The document an earlier submission under `key` recorded; 422 when that submission was
    // another request. Asked before the request is read, so a repeat is answered as it was.
    std::optional<Receipt> repeated(const Caller& caller, const IdempotencyKey& key);
    // Records the document (a `batch` is split into its documents) and queues it. A twin under
    // the same key that committed first is answered instead of a second document.
    Receipt submit(const Caller& caller, DocumentInput document, bool batch,
                   const std::optional<IdempotencyKey>& key);

    // Takes a document that arrived by another road than the API (the demo documents): stored,
    // recorded CREATED and queued like a submission. Returns its id.
    std::string receive(const std::string& tenant_id, const std::string& unit_id,
                        const std::string& bytes, const std::string& file_name, const json& source);

    // A file that arrived in a unit's import mailbox, split first when the unit asks for batch
    // splitting. `key` names the file within its mail, so a mail read again (after a stop before
    // it was put away) answers its first document instead of making a second one. Throws as
    // submit() does for a file it refuses.
    Receipt receive_mail(const store::BusinessUnit& unit, std::string bytes,
                         const std::string& file_name, const json& source, const std::string& key);

    InvoiceView get(const Caller& caller, const std::string& id, bool put_in_review);
    void confirm(const Caller& caller, const std::string& id, const ConfirmInput& input);
    void reject(const Caller& caller, const std::string& id);
    void bad_model(const Caller& caller, const std::string& id);
    void put_to_waiting_review(const Caller& caller, const std::string& id);
    void retry_extraction(const Caller& caller, const std::string& id);
    void reexport(const Caller& caller, const std::string& id);
    ExportData export_data(const Caller& caller, const std::string& id, bool put_in_export);
    // Ends an export the caller ran itself: `status` is EXPORTED or EXPORT_ERROR.
    void set_status(const Caller& caller, const std::string& id, InvoiceStatus status);
    // The latest `limit` events, oldest first.
    std::vector<store::ReceivedInvoiceEvent> events(const Caller& caller, const std::string& id,
                                                    int limit);
    // Listed invoices come without their document content.
    Listing<InvoiceView> list(const Caller& caller, store::InvoiceFilter filter,
                              const std::optional<store::Page>& page);
    Listing<InvoiceView> waiting_review(const Caller& caller, const std::string& unit_id,
                                        const std::optional<store::Page>& page);
    // Confirmed invoices per business unit, oldest first.
    std::map<std::string, std::vector<InvoiceView>> waiting_export(const Caller& caller);
    // Throws 403 when the address was edited or expired, 404 when the file does not exist.
    ServedFile file(const std::string& id, const std::string& kind, const std::string& expires,
                    const std::string& signature);

    // Locks whose holder has been silent for too long go back; returns how many.
    int release_idle_locks(std::int64_t now_s);
    // Blocks until every queued document is processed (tests, demo seeding).
    void wait_until_processed();

private:
    struct Road;
    std::unique_ptr<Road> road_;
};

} // namespace korvel::service
