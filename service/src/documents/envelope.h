#pragma once

#include "documents/confirmed_invoice.h"

#include <string>

namespace korvel::documents {

struct EnvelopeFiles {
    std::string invoice_xml;  // name of the e-SLOG file beside the envelope
    std::string document_pdf; // name of the PDF beside the envelope
};

// The e-invoice envelope that travels with the e-SLOG invoice of a confirmed invoice received by
// `unit`: sender, receiver, document data, payment data and the list of attachments.
std::string write_envelope(const ConfirmedInvoice& invoice, const Party& unit,
                           const EnvelopeFiles& files, const std::string& created_at);

} // namespace korvel::documents
