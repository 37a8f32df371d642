#pragma once

#include "service/context.h"
#include "service/invoices/received_invoice_service.h"

#include <filesystem>

namespace korvel::app {

// Puts the demo organisation's sample invoices (business units' "documents" in the demo file)
// on the road, so a new user finds documents waiting for review. The PDFs are drawn here from the
// lines in the file, not kept as binary files. Returns how many were received.
int add_demo_documents(service::Context& context, service::ReceivedInvoiceService& invoices,
                       const std::filesystem::path& file);

} // namespace korvel::app
