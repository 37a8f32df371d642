#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "service/invoices/invoice_types.h"
#include "store/business_unit_record.h"

#include <functional>
#include <optional>
#include <string>

namespace korvel::service {

class InvoiceFiles;
class InvoiceProcessing;

// Documents coming in, by the API, a unit's mailbox or the demo: checked, their type read from
// the bytes once, stored, recorded CREATED and queued for processing.
class InvoiceIntake {
public:
    InvoiceIntake(Context& context, InvoiceFiles& files, InvoiceProcessing& processing)
        : context_(context), files_(files), processing_(processing) {}

    std::optional<Receipt> repeated(const Caller& caller, const IdempotencyKey& key);
    Receipt submit(const Caller& caller, DocumentInput document, bool batch,
                   const std::optional<IdempotencyKey>& key);
    std::string receive(const std::string& tenant_id, const std::string& unit_id,
                        const std::string& bytes, const std::string& file_name,
                        const nlohmann::json& source);
    Receipt receive_mail(const store::BusinessUnit& unit, std::string bytes,
                         const std::string& file_name, const nlohmann::json& source,
                         const std::string& key);

private:
    // The submission an earlier request under the same key made, looked up (and this one
    // remembered) inside the transaction that records the document.
    using Earlier =
        std::function<std::optional<Receipt>(store::Connection&, const std::string& id)>;

    // Stores the bytes (synced before the record names them), records the document CREATED with
    // its event and queues it. `earlier` may answer instead (an idempotent resubmission).
    Receipt record(const std::string& tenant_id, const std::string& unit_id, std::string bytes,
                   const std::string& file_name, bool batch, nlohmann::json source,
                   const std::string& by, const Earlier& earlier);

    Context& context_;
    InvoiceFiles& files_;
    InvoiceProcessing& processing_;
};

} // namespace korvel::service
