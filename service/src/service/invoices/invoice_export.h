#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "service/invoices/invoice_types.h"
#include "service/invoices/lifecycle.h"

#include <filesystem>
#include <string>

namespace korvel::service {

class InvoiceFiles;

// Confirmed invoices leaving: the export lock, the e-SLOG and envelope files, their signed
// addresses and delivery into the outbox for units the service exports itself.
class InvoiceExport {
public:
    InvoiceExport(Context& context, InvoiceFiles& files, std::filesystem::path outbox)
        : context_(context), files_(files), outbox_(std::move(outbox)) {}

    // Delivery by the service's own channel: the files go to the outbox folder of the unit.
    void deliver(const std::string& id, const std::string& by);
    void reexport(const Caller& caller, const std::string& id);
    ExportData export_data(const Caller& caller, const std::string& id, bool put_in_export);
    // Ends an export the caller ran itself: `status` is EXPORTED or EXPORT_ERROR.
    void set_status(const Caller& caller, const std::string& id, InvoiceStatus status);
    ServedFile file(const std::string& id, const std::string& kind, const std::string& expires,
                    const std::string& signature);

private:
    struct Files {
        std::string xml;
        std::string envelope;
    };
    // The e-SLOG and envelope of the invoice as its export lock had them built: built, checked
    // and stored the first time they are asked for, handed out as stored after that. Throws
    // DocumentError with the reason when the data make no valid e-SLOG.
    Files export_files(const store::ReceivedInvoice& invoice);

    Context& context_;
    InvoiceFiles& files_;
    std::filesystem::path outbox_;
};

} // namespace korvel::service
