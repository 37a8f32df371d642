// Extraction of a recorded document, and what follows it.

#include "service/invoices/invoice_processing.h"

#include "core/crypto.h"
#include "core/log.h"
#include "documents/file_type.h"
#include "result_json.h"
#include "service/invoices/invoice_export.h"
#include "service/invoices/invoice_files.h"
#include "service/invoices/invoice_records.h"
#include "service/invoices/key_data.h"
#include "service/invoices/lifecycle.h"
#include "service/notifications/notification_service.h"
#include "store/usage_store.h"

#include <functional>

namespace korvel::service {

using nlohmann::json;
using store::Connection;
using store::ReceivedInvoice;
namespace invoices = store::received_invoice_store;

namespace {

// The extraction result as confirm-request details, for units that confirm without review.
json details_from_extraction(const json& received) {
    // Each extracted field's "values" array becomes the value of a confirm field of the same name.
    // A missing name defaults to an empty string, and missing lists default to empty arrays.
    json fields = json::array();
    for (const auto& field : received.value("fields", json::array())) {
        fields.push_back(
            {{"name", field.value("name", "")}, {"value", field.value("values", json::array())}});
    }
    json rates = json::array();
    for (const auto& row : received.value("vat_rates", json::array())) {
        rates.push_back(row);
    }
    return {{"fields", fields},
            {"vat_rates", rates},
            {"line_items", received.value("line_items", json::array())}};
}

// What a processed batch leaves to do once its write is committed.
struct FollowUp {
    // Ids confirmed for units without folder export; process hands each one to export_.deliver
    // after the commit.
    std::vector<std::string> deliveries;
    // These run only after the write, so a rolled-back batch sends no mail.
    std::vector<std::function<void()>> alerts; // mails
};

// Where a document goes once its fields are read: rejected when its tenant refuses documents
// without their key data; confirmed when its unit skips review or it is an e-SLOG invoice its
// tenant confirms at once, unless it repeats an invoice confirmed before, which a person has to
// look at; otherwise to review.
void settle(Connection& c, ReceivedInvoice& part, const Flow& flow,
            NotificationService& notifications, FollowUp& follow_up) {
    // The id is copied because part may be replaced by the confirmed copy further down.
    const std::string id = part.aggregate_id;
    if (flow.reject_incomplete) {
        // Key data are checked only when the flow sets reject_incomplete. If any datum is missing,
        // the document is rejected with the reason and the missing names, and review and
        // confirmation are skipped.
        if (const auto missing = missing_key_data(part.received_details); !missing.empty()) {
            const std::string reason = missing_key_data_reason(missing);
            json names = json::array();
            for (const auto& datum : missing) {
                names.push_back(datum.name);
            }
            lifecycle::move(c, part, InvoiceStatus::rejected, "system",
                            {{"reason", reason}, {"missing", names}});
            follow_up.alerts.emplace_back(
                [&notifications, id, reason] { notifications.document_rejected(id, reason); });
            return;
        }
    }
    // A document is confirmed without review when the unit exports directly, or when
    // auto_confirm_eslog is on and the recognition type is an e-SLOG input.
    const bool eslog_at_once =
        flow.auto_confirm_eslog && is_eslog_input(part.recognition_type.value_or(""));
    if (!flow.direct_export && !eslog_at_once) {
        lifecycle::move(c, part, InvoiceStatus::waiting_review, "system");
        return;
    }
    // The confirmation is built on a copy, so the duplicate path below moves the unconfirmed part
    // to review without the confirmed details.
    ReceivedInvoice confirmed = part;
    confirmed.details = details_from_extraction(part.received_details);
    record_confirmed(confirmed);
    // When confirmed_before finds the invoice already confirmed, the document goes to review,
    // noting the supplier VAT id and invoice number, and a duplicate alert is queued.
    if (confirmed_before(c, confirmed, flow)) {
        const std::string supplier = *confirmed.supplier_vat_id;
        const std::string number = *confirmed.invoice_number;
        lifecycle::move(c, part, InvoiceStatus::waiting_review, "system",
                        {{"reason", kAlreadyConfirmed},
                         {"supplier_vat_id", supplier},
                         {"invoice_number", number}});
        follow_up.alerts.emplace_back([&notifications, id, supplier, number] {
            notifications.duplicate_found(id, supplier, number);
        });
        return;
    }
    part = std::move(confirmed);
    json noted = json::object();
    // A reason is noted only when the e-SLOG rule, and not direct export, caused the confirmation.
    if (!flow.direct_export) {
        noted["reason"] = "An e-SLOG invoice is confirmed without review.";
    }
    lifecycle::move(c, part, InvoiceStatus::confirmed, "system", std::move(noted));
    // Units with folder export get no delivery here; for the others, the id is kept for delivery
    // after the commit.
    if (!flow.folder_export) {
        follow_up.deliveries.push_back(id);
    }
}

// One document of a submitted file with its result named for the unit's document type.
struct NamedDocument {
    int first_page = 0; // pages of the submitted file it covers, 0-based and inclusive
    int last_page = 0;
    std::string recognition_type;
    json received_details;
    json text_blocks;
    std::vector<std::string> notes;
};

NamedDocument named(const extraction::DocumentPart& part, const std::string& document_type_name) {
    json record = extraction::record_json(part.result, document_type_name);
    NamedDocument document;
    document.first_page = part.first_page;
    // A part that reports zero or fewer pages still covers one page. For example, first_page 3
    // with page_count 0 gives last_page 3, and with page_count 2 it gives 4.
    document.last_page = part.first_page + std::max(1, part.page_count) - 1;
    document.recognition_type = record.value("recognition_type", "");
    document.received_details = std::move(record["received_details"]);
    document.text_blocks = std::move(record["text_blocks"]);
    document.notes = record.value("notes", std::vector<std::string>{});
    return document;
}

} // namespace

InvoiceProcessing::InvoiceProcessing(Context& context, InvoiceFiles& files, Extraction& extraction,
                                     InvoiceExport& exporting, NotificationService& notifications,
                                     int workers)
    : context_(context), files_(files), extraction_(extraction), export_(exporting),
      notifications_(notifications),
      queue_(workers, [this](const std::string& id) { process(id); }) {
    // Documents found CREATED or in extraction at construction are queued again, so none of them
    // stays unprocessed.
    const auto unfinished = context.db.read([](Connection& c) {
        return invoices::in_status(c,
                                   {InvoiceStatus::created, InvoiceStatus::extraction_in_progress});
    });
    for (const auto& invoice : unfinished) {
        queue_.push(invoice.aggregate_id);
    }
}

void InvoiceProcessing::process(const std::string& id) {
    // The first write claims the document: only CREATED or EXTRACTION_IN_PROGRESS go on, and
    // CREATED is moved to in progress. A missing record or any other status ends the call.
    auto invoice = context_.db.write([&](Connection& c) -> std::optional<ReceivedInvoice> {
        auto found = invoices::find(c, id);
        if (!found || (found->status != InvoiceStatus::created &&
                       found->status != InvoiceStatus::extraction_in_progress)) {
            return std::nullopt;
        }
        // An in-progress document is resumed without a second move, which is how documents queued
        // again at startup continue.
        if (found->status == InvoiceStatus::created) {
            lifecycle::move(c, *found, InvoiceStatus::extraction_in_progress, "system");
        }
        return found;
    });
    if (!invoice) {
        return;
    }
    std::vector<NamedDocument> documents;
    std::string failure;
    std::string bytes;
    std::string converted; // the PDF made from an image
    std::string_view pdf;  // the viewable PDF: the original or `converted`
    std::optional<documents::FileKind> kind;
    std::vector<std::optional<std::string>> part_keys; // the file of each document of a batch
    // The slow work from here to the catch runs outside any transaction. Any exception it throws
    // becomes the failure reason.
    try {
        bytes = files_.originals.get(invoice->original_key);
        // The type was read from the bytes when the document was recorded.
        kind = documents::kind_of_media_type(invoice->original_media_type);
        if (!kind) {
            throw std::runtime_error("The document was recorded with an unknown type.");
        }
        // An image gets a converted PDF, stored as its viewable file, and a PDF is its own
        // viewable file. Any other kind leaves pdf empty, so it is never cut.
        if (documents::is_image(*kind)) {
            converted = extraction_.viewable_pdf(bytes);
            invoice->file_key = files_.originals.put(converted);
            pdf = converted;
        } else if (*kind == documents::FileKind::Pdf) {
            invoice->file_key = invoice->original_key;
            pdf = bytes;
        }
        // The document type name comes from the unit's flow for the configured stage and is used
        // to name the result fields.
        const std::string type_name = context_.db.read([&](Connection& c) {
            return flow_of(c, invoice->business_unit_id).document_type(context_.settings.stage);
        });
        const auto parts = extraction_.extract(bytes, invoice->original_file_name, invoice->batch);
        for (const auto& part : parts) {
            documents.push_back(named(part, type_name));
        }
        // An extraction that returns no parts is recorded as a failure, not as an empty success.
        if (documents.empty()) {
            failure = "No document was found in the file.";
        } else if (*kind == documents::FileKind::XmlInvoice) {
            // The page is written from the generic field names, whatever the unit's type.
            const json generic = extraction::record_json(parts.front().result, "");
            invoice->file_key =
                files_.originals.put(extraction_.invoice_page(generic["received_details"]));
        }
        // part_keys gets one slot per document, so the loop below can index it even when nothing
        // was cut.
        part_keys.resize(documents.size());
        // A cut needs several documents and a viewable PDF. Documents on pages 0–1 and 2–4 give
        // two files, and any slot left without a cut part stays empty.
        if (documents.size() > 1 && !pdf.empty()) {
            // Cut before the write below, which holds every other writer while it lasts.
            std::vector<std::pair<int, int>> ranges;
            for (const auto& document : documents) {
                ranges.emplace_back(document.first_page, document.last_page);
            }
            const auto parts = extraction_.cut_pdf(pdf, ranges);
            for (std::size_t i = 0; i < parts.size() && i < part_keys.size(); ++i) {
                part_keys[i] = files_.originals.put(parts[i]);
            }
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // A fallback page is stored only for an XML invoice whose extraction failed before any page
    // was made. If making it fails, that is only logged, so the extraction failure is still
    // recorded.
    if (!failure.empty() && kind == documents::FileKind::XmlInvoice && !invoice->file_key) {
        // Nothing was read from it, yet the document stays one to look at and try again.
        try {
            invoice->file_key = files_.originals.put(
                extraction_.unread_invoice_page(bytes, invoice->original_file_name));
        } catch (const std::exception& e) {
            log::warn("The page of an unread electronic invoice failed",
                      {{"invoice_id", id}, {"error", e.what()}});
        }
    }

    FollowUp follow_up;
    // The second write stores the result only if the document is still in extraction, so a release
    // or change made during the slow work takes precedence.
    context_.db.write([&](Connection& c) {
        auto current = invoices::find(c, id);
        if (!current || current->status != InvoiceStatus::extraction_in_progress) {
            return; // released or changed meanwhile
        }
        // The file key is carried over even on failure, so a converted PDF or a fallback page
        // stays viewable.
        current->file_key = invoice->file_key;
        if (!failure.empty()) {
            current->extraction_failed = true;
            lifecycle::move(c, *current, InvoiceStatus::extraction_failed, "system",
                            {{"reason", failure}});
            log::warn("Extraction failed", {{"invoice_id", id}, {"error", failure}});
            return;
        }
        const Flow flow = flow_of(c, current->business_unit_id);
        for (std::size_t i = 0; i < documents.size(); ++i) {
            // The first document keeps the original record. Each further one becomes a new record
            // with a fresh id, version 1 and a creation event with split_from naming the original.
            ReceivedInvoice part = *current;
            if (i > 0) {
                part.aggregate_id = crypto::uuid4();
                part.version = 1;
                part.status = InvoiceStatus::created;
                part.created_at = part.updated_at = now_text();
                lifecycle::create(c, part, "system", {{"split_from", id}});
            }
            // In a batch, usage is recorded for each part by its page count: pages 2 to 4 record
            // 3.
            if (documents.size() > 1) {
                // Each document cut from a batch is paid for with its own pages.
                store::usage_store::record_part(
                    c, id, part.aggregate_id, documents[i].last_page - documents[i].first_page + 1);
            }
            // A part without a cut file keeps the whole file's key, copied from current.
            if (part_keys[i]) {
                part.file_key = part_keys[i];
            }
            part.received_details = documents[i].received_details;
            part.text_blocks = documents[i].text_blocks;
            part.recognition_type = documents[i].recognition_type;
            part.document_type_name = flow.document_type(context_.settings.stage);
            part.extraction_failed = false;
            json noted = json::object();
            if (!documents[i].notes.empty()) {
                noted["notes"] = documents[i].notes;
                log::info("Extraction noted",
                          {{"invoice_id", part.aggregate_id}, {"notes", documents[i].notes}});
            }
            lifecycle::move(c, part, InvoiceStatus::extraction_finished, "system",
                            std::move(noted));
            // settle sets the part's final status and adds to follow_up whatever has to happen
            // after the commit.
            settle(c, part, flow, notifications_, follow_up);
        }
    });
    // Deliveries and alerts run after the write. When the write returned early, both lists are
    // empty.
    for (const auto& delivery : follow_up.deliveries) {
        export_.deliver(delivery, "system");
    }
    for (const auto& alert : follow_up.alerts) {
        alert();
    }
}

} // namespace korvel::service
