#pragma once

#include "documents/eslog_invoice.h"

#include <string>

namespace korvel::documents {

struct EnvelopeFiles {
    std::string invoice_xml;  // name of the e-SLOG file beside the envelope
    std::string document_pdf; // name of the PDF beside the envelope
};

// The e-invoice envelope that travels with an e-SLOG invoice: sender, receiver, document data,
// payment data and the list of attachments.
std::string write_envelope(const EslogInvoice& invoice, const EnvelopeFiles& files,
                           const std::string& created_at);

} // namespace korvel::documents
