#pragma once

#include "service/context.h"
#include "service/invoices/extraction.h"
#include "service/invoices/processing_queue.h"

#include <memory>
#include <string>

namespace korvel::service {

class InvoiceExport;
class InvoiceFiles;
class NotificationService;

// Extraction of recorded documents on worker threads of their own: the viewable PDF, the fields,
// a batch cut into its documents, then review, or what the unit and tenant ask instead:
// confirmation and delivery without review, or rejection of a document lacking key data.
class InvoiceProcessing {
public:
    // Takes up again the work a crash or a stop left unfinished.
    InvoiceProcessing(Context& context, InvoiceFiles& files, Extraction& extraction,
                      InvoiceExport& exporting, NotificationService& notifications, int workers);

    void queue(const std::string& id) { queue_.push(id); }
    // Blocks until every queued document is processed (tests, demo seeding).
    void wait_until_processed() { queue_.wait_idle(); }

private:
    void process(const std::string& id);

    Context& context_;
    InvoiceFiles& files_;
    Extraction& extraction_;
    InvoiceExport& export_;
    NotificationService& notifications_;
    ProcessingQueue queue_; // last: its workers use the members above
};

} // namespace korvel::service
