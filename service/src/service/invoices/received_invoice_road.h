#pragma once

// Shared by the parts of the received-invoice service only.

#include "service/invoices/lifecycle.h"
#include "service/invoices/received_invoice_service.h"

#include "core/errors.h"
#include "documents/eslog_invoice.h"
#include "store/tenant_record.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvel::service {

// The unit's own configuration decides; without one, the tenant's.
json effective_configuration(const store::BusinessUnit& unit,
                             const std::optional<store::Tenant>& tenant,
                             json store::BusinessUnit::*unit_member,
                             json store::Tenant::*tenant_member);

// The documents' files, queue and lock sweeper, and the steps every part of the road takes.
struct ReceivedInvoiceService::Road {
    using BusinessUnit = store::BusinessUnit;
    using Connection = store::Connection;
    using ReceivedInvoice = store::ReceivedInvoice;

    Road(Context& context, const DocumentSettings& settings, documents::FileAddressSigner signer,
         std::unique_ptr<Extraction> extraction)
        : context(context), settings(settings), files(settings.files), signer(std::move(signer)),
          extraction(std::move(extraction)),
          queue(settings.workers, [this](const std::string& id) { process(id); }) {}

    Context& context;
    DocumentSettings settings;
    documents::OriginalStore files;
    documents::FileAddressSigner signer;
    std::unique_ptr<Extraction> extraction;
    ProcessingQueue queue;
    std::mutex sweeper_mutex;
    std::condition_variable sweeper_wake;
    bool stopping = false;
    std::thread sweeper;

    // --- records ---------------------------------------------------------------------------

    ReceivedInvoice visible(Connection& c, const Caller& caller, const std::string& id);

    BusinessUnit unit_of(Connection& c, const std::string& unit_id);

    std::string address(const ReceivedInvoice& invoice, const std::string& kind);

    InvoiceView view(ReceivedInvoice invoice);

    // Stores the bytes (synced before the record names them), records the document CREATED with
    // its event and queues it. `earlier` may answer instead, inside the same transaction (an
    // idempotent resubmission).
    Receipt record(
        const std::string& tenant_id, const std::string& unit_id, std::string bytes,
        const std::string& file_name, bool batch, json source, const std::string& by,
        const std::function<std::optional<Receipt>(Connection&, const std::string& id)>& earlier);

    // --- processing -----------------------------------------------------------------------

    struct Flow {
        bool direct_export = false;
        bool folder_export = false;
        bool envelope = false;
        std::string document_type_name;
    };

    Flow flow_of(Connection& c, const std::string& unit_id);

    void process(const std::string& id);

    static void remember_summary(ReceivedInvoice& invoice);

    // --- export files ---------------------------------------------------------------------

    documents::Party buyer_of(Connection& c, const ReceivedInvoice& invoice);

    documents::EslogInvoice eslog_of(Connection& c, const ReceivedInvoice& invoice);

    std::string document_pdf(const ReceivedInvoice& invoice);

    static std::string base_name(const std::string& file_name);

    // Delivery by the service's own channel: the files go to the outbox folder of the unit.
    void deliver(const std::string& id, const std::string& by);

    // --- idle locks -----------------------------------------------------------------------

    int release_idle_locks(std::int64_t now);

    void sweep();
};

} // namespace korvel::service
