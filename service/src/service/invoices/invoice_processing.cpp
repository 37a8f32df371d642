// Extraction of a recorded document, and what follows it.

#include "service/invoices/invoice_processing.h"

#include "core/crypto.h"
#include "core/log.h"
#include "documents/file_type.h"
#include "service/invoices/invoice_export.h"
#include "service/invoices/invoice_files.h"
#include "service/invoices/invoice_records.h"
#include "service/invoices/lifecycle.h"
#include "store/usage_store.h"

namespace korvel::service {

using nlohmann::json;
using store::Connection;
using store::ReceivedInvoice;
namespace invoices = store::received_invoice_store;

namespace {

// The extraction result as confirm-request details, for units that confirm without review.
json details_from_extraction(const json& received) {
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

} // namespace

InvoiceProcessing::InvoiceProcessing(Context& context, InvoiceFiles& files, Extraction& extraction,
                                     InvoiceExport& exporting, int workers)
    : context_(context), files_(files), extraction_(extraction), export_(exporting),
      queue_(workers, [this](const std::string& id) { process(id); }) {
    const auto unfinished = context.db.read([](Connection& c) {
        return invoices::in_status(c,
                                   {InvoiceStatus::created, InvoiceStatus::extraction_in_progress});
    });
    for (const auto& invoice : unfinished) {
        queue_.push(invoice.aggregate_id);
    }
}

void InvoiceProcessing::process(const std::string& id) {
    auto invoice = context_.db.write([&](Connection& c) -> std::optional<ReceivedInvoice> {
        auto found = invoices::find(c, id);
        if (!found || (found->status != InvoiceStatus::created &&
                       found->status != InvoiceStatus::extraction_in_progress)) {
            return std::nullopt;
        }
        if (found->status == InvoiceStatus::created) {
            lifecycle::move(c, *found, InvoiceStatus::extraction_in_progress, "system");
        }
        return found;
    });
    if (!invoice) {
        return;
    }
    std::vector<ExtractedDocument> documents;
    std::string failure;
    std::string bytes;
    std::string converted; // the PDF made from an image
    std::string_view pdf;  // the viewable PDF: the original or `converted`
    std::optional<documents::FileKind> kind;
    std::vector<std::optional<std::string>> part_keys; // the file of each document of a batch
    try {
        bytes = files_.originals.get(invoice->original_key);
        // The type was read from the bytes when the document was recorded.
        kind = documents::kind_of_media_type(invoice->original_media_type);
        if (!kind) {
            throw std::runtime_error("The document was recorded with an unknown type.");
        }
        if (documents::is_image(*kind)) {
            converted = extraction_.viewable_pdf(bytes);
            invoice->file_key = files_.originals.put(converted);
            pdf = converted;
        } else if (*kind == documents::FileKind::Pdf) {
            invoice->file_key = invoice->original_key;
            pdf = bytes;
        }
        const std::string type_name = context_.db.read([&](Connection& c) {
            return flow_of(c, invoice->business_unit_id).document_type(context_.settings.stage);
        });
        documents =
            extraction_.extract(bytes, invoice->original_file_name, invoice->batch, type_name);
        if (documents.empty()) {
            failure = "No document was found in the file.";
        } else if (*kind == documents::FileKind::XmlInvoice) {
            // The page is written from the generic field names, whatever the unit's type.
            const auto generic = extraction_.extract(bytes, invoice->original_file_name, false, "");
            if (!generic.empty()) {
                invoice->file_key = files_.originals.put(
                    extraction_.invoice_page(generic.front().received_details));
            }
        }
        part_keys.resize(documents.size());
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

    std::vector<std::string> deliveries;
    context_.db.write([&](Connection& c) {
        auto current = invoices::find(c, id);
        if (!current || current->status != InvoiceStatus::extraction_in_progress) {
            return; // released or changed meanwhile
        }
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
            ReceivedInvoice part = *current;
            if (i > 0) {
                part.aggregate_id = crypto::uuid4();
                part.version = 1;
                part.status = InvoiceStatus::created;
                part.created_at = part.updated_at = now_text();
                lifecycle::create(c, part, "system", {{"split_from", id}});
            }
            if (documents.size() > 1) {
                // Each document cut from a batch is paid for with its own pages.
                store::usage_store::record_part(
                    c, id, part.aggregate_id, documents[i].last_page - documents[i].first_page + 1);
            }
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
            if (flow.direct_export) {
                part.details = details_from_extraction(part.received_details);
                remember_summary(part);
                lifecycle::move(c, part, InvoiceStatus::confirmed, "system");
                if (!flow.folder_export) {
                    deliveries.push_back(part.aggregate_id);
                }
            } else {
                lifecycle::move(c, part, InvoiceStatus::waiting_review, "system");
            }
        }
    });
    for (const auto& delivery : deliveries) {
        export_.deliver(delivery, "system");
    }
}

} // namespace korvel::service
