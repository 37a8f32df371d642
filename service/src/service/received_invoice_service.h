#pragma once

#include "service/listing.h"

#include "documents/file_address.h"
#include "documents/original_store.h"
#include "service/access.h"
#include "service/context.h"
#include "service/extraction.h"
#include "service/processing_queue.h"
#include "store/business_unit_record.h"
#include "store/received_invoice_store.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace korvel::service {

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

// The road of a received invoice: submission, processing, review and export, each status change
// with its event in the same transaction.
class ReceivedInvoiceService {
public:
    ReceivedInvoiceService(Context& context, const DocumentSettings& settings,
                           documents::FileAddressSigner signer,
                           std::unique_ptr<Extraction> extraction);
    ~ReceivedInvoiceService();

    struct Submission {
        nlohmann::json answer;
        bool created = false; // false: the idempotency key named a document received before
    };
    // `file_field` is "base64file" or, for a batch, "file". An answer remembered under the
    // caller's idempotency key is returned again instead of a second document. The body's
    // buffer becomes the file's, so a large one is held once.
    Submission submit(const Caller& caller, std::string body, bool batch,
                      const std::optional<std::string>& idempotency_key);

    // Takes a document that arrived by another road than the API (the demo documents): stored,
    // recorded CREATED and queued like a submission. Returns its id.
    std::string receive(const std::string& tenant_id, const std::string& unit_id,
                        const std::string& bytes, const std::string& file_name,
                        const nlohmann::json& source);

    struct MailReceipt {
        std::string id;
        bool created = false; // false: the key named a document received before
    };
    // A file that arrived in a unit's import mailbox, split first when the unit asks for batch
    // splitting. `key` names the file within its mail, so a mail read again (after a stop before
    // it was put away) answers its first document instead of making a second one. Throws as
    // submit() does for a file it refuses.
    MailReceipt receive_mail(const store::BusinessUnit& unit, std::string bytes,
                             const std::string& file_name, const nlohmann::json& source,
                             const std::string& key);

    nlohmann::json get(const Caller& caller, const std::string& id, bool put_in_review);
    void confirm(const Caller& caller, const std::string& id, const nlohmann::json& body);
    void reject(const Caller& caller, const std::string& id);
    void bad_model(const Caller& caller, const std::string& id);
    void put_to_waiting_review(const Caller& caller, const std::string& id);
    void retry_extraction(const Caller& caller, const std::string& id);
    void reexport(const Caller& caller, const std::string& id);
    nlohmann::json export_data(const Caller& caller, const std::string& id, bool put_in_export);
    void set_status(const Caller& caller, const std::string& id, const nlohmann::json& body);
    nlohmann::json events(const Caller& caller, const std::string& id, int limit);
    Listing<nlohmann::json> list(const Caller& caller, store::InvoiceFilter filter,
                                 const std::optional<store::Page>& page);
    Listing<nlohmann::json> waiting_review(const Caller& caller, const std::string& unit_id,
                                           const std::optional<store::Page>& page);
    nlohmann::json waiting_export(const Caller& caller);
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
