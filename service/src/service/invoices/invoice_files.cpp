/*
 * Hands out a document's stored files. It builds expiring signed addresses under the service
 * origin and fills an InvoiceView with an address only for each file key that is set. It also
 * picks which PDF to show and cuts a ".pdf" ending off cleaned file names.
 */
#include "service/invoices/invoice_files.h"

#include "core/clock.h"
#include "core/errors.h"
#include "documents/file_name.h"

#include <cctype>

namespace korvel::service {

using store::ReceivedInvoice;

std::string InvoiceFiles::address(const ReceivedInvoice& invoice, const std::string& kind) const {
    // The expiry is an absolute time in seconds, kFileAddressLifetime from now, and the signer's
    // query covers the tenant, the invoice id, the kind and that expiry.
    const long long expires = clock::now_s() + documents::kFileAddressLifetime.count();
    return origin_ + "/files/received-invoices/" + invoice.aggregate_id + "/" + kind + "?" +
           signer.query(invoice.tenant_id, invoice.aggregate_id, kind, expires);
}

InvoiceView InvoiceFiles::view(ReceivedInvoice invoice) const {
    InvoiceView shown;
    if (invoice.file_key) {
        shown.file_address = address(invoice, "file");
    }
    if (invoice.adjusted_file_key) {
        shown.adjusted_file_address = address(invoice, "adjusted_file");
    }
    shown.invoice = std::move(invoice);
    return shown;
}

std::string InvoiceFiles::document_pdf(const ReceivedInvoice& invoice) const {
    // The adjusted file, when set, is chosen over the plain file. When neither is set, the PDF is
    // reported as not found.
    const auto& key = invoice.adjusted_file_key ? invoice.adjusted_file_key : invoice.file_key;
    if (!key) {
        throw not_found("Document PDF");
    }
    return originals.get(*key);
}

std::string InvoiceFiles::base_name(const std::string& file_name) {
    const std::string safe = documents::safe_file_name(file_name);
    // The last four characters are lowercased before the comparison, so ".PDF" is cut too. A
    // cleaned name shorter than four characters is returned whole.
    std::string ending = safe.size() >= 4 ? safe.substr(safe.size() - 4) : "";
    for (auto& ch : ending) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return ending == ".pdf" ? safe.substr(0, safe.size() - 4) : safe;
}

} // namespace korvel::service
