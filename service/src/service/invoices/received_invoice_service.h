#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "service/invoices/extraction.h"
#include "service/invoices/invoice_export.h"
#include "service/invoices/invoice_files.h"
#include "service/invoices/invoice_intake.h"
#include "service/invoices/invoice_processing.h"
#include "service/invoices/invoice_review.h"
#include "service/invoices/invoice_types.h"
#include "service/listing.h"
#include "store/business_unit_record.h"

#include <map>
#include <memory>

namespace korvel::service {

class NotificationService;

// The road of a received invoice: its stages (intake, processing, review, export), wired to each
// other, behind one face for the controllers; and the lists that read across them.
class ReceivedInvoiceService {
public:
    ReceivedInvoiceService(Context& context, const DocumentSettings& settings,
                           documents::FileAddressSigner signer,
                           std::unique_ptr<Extraction> extraction,
                           NotificationService& notifications);

    // The document an earlier submission under `key` recorded; 422 when that submission was
    // another request. Asked before the request is read, so a repeat is answered as it was.
    std::optional<Receipt> repeated(const Caller& caller, const IdempotencyKey& key) {
        return intake_.repeated(caller, key);
    }
    // Records the document (a `batch` is split into its documents) and queues it. A twin under
    // the same key that committed first is answered instead of a second document.
    Receipt submit(const Caller& caller, DocumentInput document, bool batch,
                   const std::optional<IdempotencyKey>& key) {
        return intake_.submit(caller, std::move(document), batch, key);
    }
    // Takes a document that arrived by another road than the API (the demo documents): stored,
    // recorded CREATED and queued like a submission. Returns its id.
    std::string receive(const std::string& tenant_id, const std::string& unit_id,
                        const std::string& bytes, const std::string& file_name,
                        const json& source) {
        return intake_.receive(tenant_id, unit_id, bytes, file_name, source);
    }
    // A file that arrived in a unit's import mailbox, split first when the unit asks for batch
    // splitting. `key` names the file within its mail, so a mail read again (after a stop before
    // it was put away) answers its first document instead of making a second one. Throws as
    // submit() does for a file it refuses.
    Receipt receive_mail(const store::BusinessUnit& unit, std::string bytes,
                         const std::string& file_name, const json& source, const std::string& key) {
        return intake_.receive_mail(unit, std::move(bytes), file_name, source, key);
    }

    InvoiceView get(const Caller& caller, const std::string& id, bool put_in_review) {
        return review_.get(caller, id, put_in_review);
    }
    void confirm(const Caller& caller, const std::string& id, const ConfirmInput& input) {
        review_.confirm(caller, id, input);
    }
    void reject(const Caller& caller, const std::string& id) { review_.reject(caller, id); }
    void bad_model(const Caller& caller, const std::string& id) { review_.bad_model(caller, id); }
    void put_to_waiting_review(const Caller& caller, const std::string& id) {
        review_.put_to_waiting_review(caller, id);
    }
    void retry_extraction(const Caller& caller, const std::string& id) {
        review_.retry_extraction(caller, id);
    }
    void reexport(const Caller& caller, const std::string& id) { export_.reexport(caller, id); }
    ExportData export_data(const Caller& caller, const std::string& id, bool put_in_export) {
        return export_.export_data(caller, id, put_in_export);
    }
    // Ends an export the caller ran itself: `status` is EXPORTED or EXPORT_ERROR.
    void set_status(const Caller& caller, const std::string& id, InvoiceStatus status) {
        export_.set_status(caller, id, status);
    }
    // Throws 403 when the address was edited or expired, 404 when the file does not exist.
    ServedFile file(const std::string& id, const std::string& kind, const std::string& expires,
                    const std::string& signature) {
        return export_.file(id, kind, expires, signature);
    }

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

    // Locks whose holder has been silent for too long go back; returns how many.
    int release_idle_locks(std::int64_t now_s) { return review_.release_idle_locks(now_s); }
    // Blocks until every queued document is processed (tests, demo seeding).
    void wait_until_processed() { processing_.wait_until_processed(); }

    // What a received file is, read by an extraction worker. Throws documents::DocumentError
    // with the reason it is refused.
    documents::FileType inspect(std::string_view bytes) { return extraction_->inspect(bytes); }

private:
    Context& context_;
    // Every piece of work that decodes a received file, behind the worker wall.
    std::unique_ptr<Extraction> extraction_;
    // In the order they start; each stops before what it uses.
    InvoiceFiles files_;
    InvoiceExport export_;
    InvoiceProcessing processing_;
    InvoiceIntake intake_;
    InvoiceReview review_;
};

} // namespace korvel::service
