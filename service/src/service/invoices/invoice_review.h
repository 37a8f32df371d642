#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "service/invoices/invoice_types.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvel::service {

class Extraction;
class InvoiceExport;
class InvoiceFiles;
class InvoiceProcessing;
class NotificationService;

// The reviewer's steps: the review lock, confirm (merging attachments; a duplicate refused where
// the unit checks for them), reject, send back, extract again; and locks whose holder went silent
// going back.
class InvoiceReview {
public:
    InvoiceReview(Context& context, InvoiceFiles& files, Extraction& extraction,
                  InvoiceProcessing& processing, InvoiceExport& exporting,
                  NotificationService& notifications, const DocumentSettings& settings);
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
    // The document's PDF and its attachments' PDFs merged into one stored file, with the keys of
    // the files merged, so that the write that confirms can check it merged what it confirms.
    struct MergedFile {
        std::vector<std::string> keys;
        std::string key;
    };
    std::optional<MergedFile> merged_before_writing(const Caller& caller, const std::string& id,
                                                    const std::vector<std::string>& attachments);
    void sweep();

    Context& context_;
    InvoiceFiles& files_;
    Extraction& extraction_;
    InvoiceProcessing& processing_;
    InvoiceExport& export_;
    NotificationService& notifications_;
    std::int64_t review_lock_idle_seconds_;
    std::int64_t export_lock_idle_seconds_;
    std::mutex sweeper_mutex_;
    std::condition_variable sweeper_wake_;
    bool stopping_ = false;
    std::thread sweeper_; // last: it uses the members above
};

} // namespace korvel::service
