#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "service/invoices/invoice_types.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace korvel::service {

class InvoiceExport;
class InvoiceFiles;
class InvoiceProcessing;

// The reviewer's steps: the review lock, confirm (merging attachments), reject, send back,
// extract again; and locks whose holder went silent going back.
class InvoiceReview {
public:
    InvoiceReview(Context& context, InvoiceFiles& files, InvoiceProcessing& processing,
                  InvoiceExport& exporting, const DocumentSettings& settings);
    ~InvoiceReview();
    InvoiceReview(const InvoiceReview&) = delete;

    // The invoice, locked for the caller's review when asked and when it may be.
    InvoiceView get(const Caller& caller, const std::string& id, bool put_in_review);
    void confirm(const Caller& caller, const std::string& id, const ConfirmInput& input);
    void reject(const Caller& caller, const std::string& id);
    void bad_model(const Caller& caller, const std::string& id);
    void put_to_waiting_review(const Caller& caller, const std::string& id);
    void retry_extraction(const Caller& caller, const std::string& id);
    // Review and export locks idle for too long go back; returns how many.
    int release_idle_locks(std::int64_t now_s);

private:
    void sweep();

    Context& context_;
    InvoiceFiles& files_;
    InvoiceProcessing& processing_;
    InvoiceExport& export_;
    std::int64_t review_lock_idle_seconds_;
    std::int64_t export_lock_idle_seconds_;
    std::mutex sweeper_mutex_;
    std::condition_variable sweeper_wake_;
    bool stopping_ = false;
    std::thread sweeper_; // last: it uses the members above
};

} // namespace korvel::service
