#pragma once

#include "documents/file_address.h"
#include "documents/original_store.h"
#include "service/invoices/invoice_types.h"

#include <string>

namespace korvel::service {

// The documents' stored files and the signed addresses that hand them out.
class InvoiceFiles {
public:
    InvoiceFiles(const std::filesystem::path& root, documents::FileAddressSigner signer,
                 std::string origin)
        : originals(root), signer(std::move(signer)), origin_(std::move(origin)) {}

    std::string address(const store::ReceivedInvoice& invoice, const std::string& kind) const;
    InvoiceView view(store::ReceivedInvoice invoice) const;
    // The PDF a reviewer and an export see: with merged attachments when there are some.
    std::string document_pdf(const store::ReceivedInvoice& invoice) const;
    // The file name without its ".pdf", cleaned for a file system.
    static std::string base_name(const std::string& file_name);

    const documents::OriginalStore originals;
    const documents::FileAddressSigner signer;

private:
    std::string origin_;
};

} // namespace korvel::service
