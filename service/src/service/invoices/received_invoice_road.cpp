/*
 * Carries out the received-invoice steps that need more than one transaction: recording an upload,
 * extracting it on a worker and splitting batches, resolving a unit's flow, signing file
 * addresses, delivering exports to an outbox folder, and releasing idle locks. Every status change
 * goes through lifecycle inside a database write. Slow work such as reading files, extraction,
 * cutting PDFs and writing files runs between transactions. The write that follows reads the
 * invoice again and gives up if its status changed meanwhile. record() pushes new ids to the
 * queue, whose worker calls process(), and both process() and the review and export steps may end
 * in deliver().
 */
#include "service/invoices/received_invoice_road.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/log.h"
#include "documents/document_error.h"
#include "documents/envelope.h"
#include "documents/file_name.h"
#include "documents/file_type.h"
#include "documents/image_pdf.h"
#include "documents/pdf_tools.h"
#include "service/invoices/electronic_invoice_page.h"
#include "store/business_unit_store.h"
#include "store/tenant_store.h"
#include "store/usage_store.h"

#include <fstream>

namespace korvel::service {

using nlohmann::json;
using store::BusinessUnit;
using store::Connection;
using store::ReceivedInvoice;
namespace invoices = store::received_invoice_store;

namespace {

// Unsupported types become 415 and unreadable files become 400 INVALID_FILE. InvalidData, and any
// kind not listed, falls through to 400 EXPORT_FAILED.
ApiError refusal_of(const documents::DocumentError& error) {
    switch (error.kind) {
    case documents::DocumentError::Kind::UnsupportedType:
        return ApiError(415, "UNSUPPORTED_FILE_TYPE", error.what());
    case documents::DocumentError::Kind::Unreadable:
        return ApiError(400, "INVALID_FILE", error.what());
    case documents::DocumentError::Kind::InvalidData:
        break;
    }
    return ApiError(400, "EXPORT_FAILED", error.what());
}

// The extraction result as confirm-request details, for units that confirm without review.
json details_from_extraction(const json& received) {
    // Each field's name is paired with its values array under value. Missing keys become empty
    // arrays, so an empty extraction result gives three empty lists.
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

json effective_configuration(const BusinessUnit& unit, const std::optional<store::Tenant>& tenant,
                             json store::BusinessUnit::*unit_member,
                             json store::Tenant::*tenant_member) {
    // The unit's own configuration wins only when it is a non-empty object. Otherwise the tenant's
    // is used, and with no tenant the result is JSON null, which flow_of treats as having no
    // settings.
    const json& own = unit.*unit_member;
    if (own.is_object() && !own.empty()) {
        return own;
    }
    return tenant ? (*tenant).*tenant_member : json();
}

ReceivedInvoice ReceivedInvoiceService::Road::visible(Connection& c, const Caller& caller,
                                                      const std::string& id) {
    auto invoice = invoices::find(c, id);
    // A missing invoice, one from another tenant and one in a unit the caller may not see all give
    // the same not found.
    if (!invoice || invoice->tenant_id != caller.tenant_id ||
        !caller.may_see_unit(invoice->business_unit_id)) {
        throw not_found("Received invoice");
    }
    return *invoice;
}

BusinessUnit ReceivedInvoiceService::Road::unit_of(Connection& c, const std::string& unit_id) {
    auto unit = store::business_unit_store::find(c, unit_id);
    if (!unit) {
        throw not_found("Business unit");
    }
    return *unit;
}

std::string ReceivedInvoiceService::Road::address(const ReceivedInvoice& invoice,
                                                  const std::string& kind) {
    // The query signs the tenant, the id, the kind and an expiry of now plus the file address
    // lifetime; file() checks the same four values.
    const long long expires = clock::now_s() + documents::kFileAddressLifetime.count();
    return context.settings.origin + "/files/received-invoices/" + invoice.aggregate_id + "/" +
           kind + "?" + signer.query(invoice.tenant_id, invoice.aggregate_id, kind, expires);
}

InvoiceView ReceivedInvoiceService::Road::view(ReceivedInvoice invoice) {
    InvoiceView shown;
    // An address is set only for a PDF whose key exists; otherwise that address stays unset.
    if (invoice.file_key) {
        shown.file_address = address(invoice, "file");
    }
    if (invoice.adjusted_file_key) {
        shown.adjusted_file_address = address(invoice, "adjusted_file");
    }
    shown.invoice = std::move(invoice);
    return shown;
}

Receipt ReceivedInvoiceService::Road::record(
    const std::string& tenant_id, const std::string& unit_id, std::string bytes,
    const std::string& file_name, bool batch, json source, const std::string& by,
    const std::function<std::optional<Receipt>(Connection&, const std::string& id)>& earlier) {
    documents::FileType type{};
    try {
        // The type is identified before anything is stored, so an unsupported or unreadable upload
        // is refused without leaving a file or a record.
        type = documents::identify_file(bytes);
    } catch (const documents::DocumentError& error) {
        throw refusal_of(error);
    }
    ReceivedInvoice invoice;
    invoice.aggregate_id = crypto::uuid4();
    invoice.tenant_id = tenant_id;
    invoice.business_unit_id = unit_id;
    invoice.original_file_name = file_name;
    invoice.original_media_type = std::string(documents::media_type(type.kind));
    // The original bytes are stored before the transaction starts. bytes is cleared afterwards so
    // the upload is not held in memory while the write runs.
    invoice.original_key = files.put(bytes);
    invoice.batch = batch;
    const std::int64_t received_at = clock::now_ms();
    invoice.created_at = invoice.updated_at = clock::iso8601(received_at);
    if (!source.contains("created_at")) {
        // Documents of one mail share the moment the mail was read, so they group together.
        source["created_at"] = invoice.created_at;
    }
    invoice.source = std::move(source);
    bytes = std::string();

    const Receipt receipt = context.db.write([&](Connection& c) {
        if (earlier) {
            // earlier may find, inside this same transaction, a receipt already recorded for the
            // same upload. When it does, that receipt is returned and no invoice, event or usage
            // is written.
            if (auto previous = earlier(c, invoice.aggregate_id)) {
                return *previous;
            }
        }
        lifecycle::create(c, invoice, by, {{"file_name", file_name}, {"source", invoice.source}});
        // Usage is first counted with all the pages found at receipt. If process() later splits a
        // batch, it records each part's pages through record_part.
        store::usage_store::record(c, tenant_id, unit_id, invoice.aggregate_id, received_at,
                                   type.pages);
        return Receipt{invoice.aggregate_id, invoice.status, true};
    });
    // Only a newly created invoice is queued, and only after commit, so the worker finds the row.
    if (receipt.created) {
        queue.push(invoice.aggregate_id);
    }
    return receipt;
}

ReceivedInvoiceService::Road::Flow
ReceivedInvoiceService::Road::flow_of(Connection& c, const std::string& unit_id) {
    // Example: a processing configuration with processing_flow DIRECT_EXPORT and no
    // document_type_name gives direct_export true and type invoice-generic. An export
    // configuration named FolderExportConfigurationDto sets folder_export. A missing unit throws
    // not found.
    const BusinessUnit unit = unit_of(c, unit_id);
    const auto tenant = store::tenant_store::find(c, unit.tenant_id);
    const json processing =
        effective_configuration(unit, tenant, &BusinessUnit::processing_configuration,
                                &store::Tenant::processing_configuration);
    const json exporting = effective_configuration(
        unit, tenant, &BusinessUnit::export_configuration, &store::Tenant::export_configuration);
    Flow flow;
    flow.direct_export =
        processing.is_object() && processing.value("processing_flow", "") == "DIRECT_EXPORT";
    flow.folder_export =
        exporting.is_object() && exporting.value("name", "") == "FolderExportConfigurationDto";
    flow.envelope = exporting.is_object() && exporting.value("export_eslog_envelope", false);
    flow.document_type_name =
        processing.is_object() ? processing.value("document_type_name", "") : "";
    if (flow.document_type_name.empty()) {
        flow.document_type_name = "invoice-generic";
    }
    return flow;
}

void ReceivedInvoiceService::Road::process(const std::string& id) {
    // This first write claims the invoice. Only CREATED or EXTRACTION_IN_PROGRESS go on, and
    // CREATED is moved to in progress. A missing invoice or any other status makes the call do
    // nothing, so a repeated queue entry for a finished invoice is harmless.
    auto invoice = context.db.write([&](Connection& c) -> std::optional<ReceivedInvoice> {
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
    try {
        bytes = files.get(invoice->original_key);
        const auto type = documents::identify_file(bytes);
        kind = type.kind;
        // An image is turned into a stored PDF and a PDF is its own viewable file. Other kinds,
        // such as ESLOG XML, get no viewable PDF here. Any exception in this block becomes the
        // failure text.
        if (documents::is_image(type.kind)) {
            converted = documents::image_to_pdf(bytes, type.kind);
            invoice->file_key = files.put(converted);
            pdf = converted;
        } else if (type.kind == documents::FileKind::Pdf) {
            invoice->file_key = invoice->original_key;
            pdf = bytes;
        }
        const std::string type_name = context.db.read([&](Connection& c) {
            return flow_of(c, invoice->business_unit_id).document_type_name;
        });
        // Extraction runs outside any transaction and uses the unit's document type name. It
        // returns one entry per document found, each with its page range.
        documents =
            extraction->extract(bytes, invoice->original_file_name, invoice->batch, type_name);
        if (documents.empty()) {
            failure = "No document was found in the file.";
        } else if (type.kind == documents::FileKind::EslogXml) {
            // The page is written from the generic field names, whatever the unit's type.
            const auto generic = extraction->extract(bytes, invoice->original_file_name, false, "");
            // Only the first generic document's details make the page. An empty result leaves
            // file_key unset, and the fallback below does not run because there is no failure.
            if (!generic.empty()) {
                invoice->file_key =
                    files.put(electronic_invoice_page(generic.front().received_details));
            }
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Only a failed ESLOG XML with no page yet gets the fallback page. If building that page
    // fails, it is only logged and the extraction failure is still recorded.
    if (!failure.empty() && kind == documents::FileKind::EslogXml && !invoice->file_key) {
        // Nothing was read from it, yet the document stays one to look at and try again.
        try {
            invoice->file_key =
                files.put(unread_electronic_invoice_page(bytes, invoice->original_file_name));
        } catch (const std::exception& e) {
            log::warn("The page of an unread electronic invoice failed",
                      {{"invoice_id", id}, {"error", e.what()}});
        }
    }

    std::vector<std::string> deliveries;
    context.db.write([&](Connection& c) {
        auto current = invoices::find(c, id);
        // The result is dropped if the invoice is gone or has left EXTRACTION_IN_PROGRESS since
        // the first write.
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
        // The first document keeps the original id and record. Each further one gets a new id,
        // version 1 and CREATED, and is recorded with split_from. Example: pages 1-2, 3 and 4-6
        // give the original plus two new invoices, counted as 2, 1 and 3 pages, each cut to its
        // own pages.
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
            // A single document keeps the whole file. Batch parts with no viewable PDF keep the
            // file_key copied from the original.
            if (documents.size() > 1 && !pdf.empty()) {
                part.file_key = files.put(
                    documents::cut_pdf(pdf, documents[i].first_page, documents[i].last_page));
            }
            part.received_details = documents[i].received_details;
            part.text_blocks = documents[i].text_blocks;
            part.recognition_type = documents[i].recognition_type;
            part.document_type_name = flow.document_type_name;
            part.extraction_failed = false;
            lifecycle::move(c, part, InvoiceStatus::extraction_finished, "system");
            // Direct export turns the extracted values straight into confirmed details and moves
            // the part to CONFIRMED. Delivery is collected and run after the transaction, and
            // skipped under folder export, where the invoice waits for the user's export.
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
        deliver(delivery, "system");
    }
}

void ReceivedInvoiceService::Road::remember_summary(ReceivedInvoice& invoice) {
    auto optional = [](const std::string& text) {
        // Empty confirmed values become nullopt, so a blank invoice number clears the field and is
        // skipped by the duplicate check in confirm.
        return text.empty() ? std::nullopt : std::optional(text);
    };
    invoice.supplier_name = optional(documents::confirmed_value(invoice.details, "supplier_name"));
    invoice.supplier_vat_id =
        optional(documents::confirmed_value(invoice.details, "supplier_vat_id"));
    invoice.invoice_number =
        optional(documents::confirmed_value(invoice.details, "invoice_number"));
}

documents::Party ReceivedInvoiceService::Road::buyer_of(Connection& c,
                                                        const ReceivedInvoice& invoice) {
    const BusinessUnit unit = unit_of(c, invoice.business_unit_id);
    const auto tenant = store::tenant_store::find(c, invoice.tenant_id);
    // The address parts come from the tenant profile only when it is an object; otherwise each is
    // empty. The unit's VAT id wins over the tenant's, and with neither it is empty.
    const json profile = tenant && tenant->profile.is_object() ? tenant->profile : json::object();
    documents::Party buyer;
    buyer.name = unit.name;
    buyer.vat_id = unit.vat_id.value_or(tenant && tenant->vat_id ? *tenant->vat_id : "");
    buyer.street = profile.value("address", "");
    buyer.city = profile.value("city", "");
    buyer.postal_code = profile.value("postal_code", "");
    buyer.country_code = profile.value("country", "");
    return buyer;
}

documents::EslogInvoice ReceivedInvoiceService::Road::eslog_of(Connection& c,
                                                               const ReceivedInvoice& invoice) {
    return documents::eslog_from_confirmed(invoice.details, invoice.is_proforma,
                                           buyer_of(c, invoice));
}

std::string ReceivedInvoiceService::Road::document_pdf(const ReceivedInvoice& invoice) {
    // The adjusted file, made from merged attachments, is preferred over the plain file. With
    // neither key set, it throws not found.
    const auto& key = invoice.adjusted_file_key ? invoice.adjusted_file_key : invoice.file_key;
    if (!key) {
        throw not_found("Document PDF");
    }
    return files.get(*key);
}

std::string ReceivedInvoiceService::Road::base_name(const std::string& file_name) {
    // Only a final .pdf in any letter case is removed: invoice.PDF gives invoice, while
    // archive.xml and names shorter than four characters are returned whole.
    const auto lower_end = file_name.size() >= 4 ? file_name.substr(file_name.size() - 4) : "";
    std::string lowered = lower_end;
    for (auto& ch : lowered) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return lowered == ".pdf" ? file_name.substr(0, file_name.size() - 4) : file_name;
}

void ReceivedInvoiceService::Road::deliver(const std::string& id, const std::string& by) {
    // The lock is taken under the holder service in its own write. When take_export_lock refuses,
    // the method returns and nothing is written.
    auto taken = context.db.write(
        [&](Connection& c) { return lifecycle::take_export_lock(c, id, "service", by); });
    if (!taken) {
        return;
    }
    std::string reason;
    try {
        // Both XML documents are built in one read. The envelope names the files by the unprefixed
        // base with .xml and .pdf, and is stamped with the current time.
        const auto [xml, envelope] = context.db.read([&](Connection& c) {
            const auto eslog = eslog_of(c, *taken);
            const std::string base =
                base_name(documents::safe_file_name(taken->original_file_name));
            return std::pair(
                documents::write_eslog(eslog),
                documents::write_envelope(eslog, {base + ".xml", base + ".pdf"}, now_text()));
        });
        const auto folder = settings.outbox / taken->business_unit_id;
        std::filesystem::create_directories(folder);
        // The files on disk are prefixed with the invoice id. Example: id X and scan.PDF give
        // X_scan.xml, X_scan.pdf and X_scan_ENVELOPE.xml in the unit's outbox folder.
        const std::string base = taken->aggregate_id + "_" +
                                 base_name(documents::safe_file_name(taken->original_file_name));
        std::ofstream(folder / (base + ".xml"), std::ios::binary) << xml;
        std::ofstream(folder / (base + ".pdf"), std::ios::binary) << document_pdf(*taken);
        std::ofstream(folder / (base + "_ENVELOPE.xml"), std::ios::binary) << envelope;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // The outcome is recorded only if the invoice is still IN_EXPORT, so a lock the sweeper
    // released meanwhile is left as it is. Any exception above, including document or file errors,
    // records EXPORT_ERROR with its message.
    context.db.write([&](Connection& c) {
        auto invoice = invoices::find(c, id);
        if (!invoice || invoice->status != InvoiceStatus::in_export) {
            return;
        }
        if (reason.empty()) {
            lifecycle::move(c, *invoice, InvoiceStatus::exported, by);
        } else {
            lifecycle::move(c, *invoice, InvoiceStatus::export_error, by, {{"reason", reason}});
        }
    });
}

int ReceivedInvoiceService::Road::release_idle_locks(std::int64_t now) {
    // now is in seconds, and locks idle since before now minus the configured idle time are
    // released, all in one write. Review locks go back to WAITING_REVIEW. Export locks go back to
    // the status held before the lock, or to CONFIRMED when none was kept. The count of moved
    // invoices is returned.
    return context.db.write([&](Connection& c) {
        int released = 0;
        for (const auto& id : invoices::idle_locks(c, InvoiceStatus::in_review,
                                                   now - settings.review_lock_idle_seconds)) {
            auto invoice = invoices::find(c, id);
            lifecycle::move(c, *invoice, InvoiceStatus::waiting_review, "system",
                            {{"reason", "The review lock was released after its idle time."}});
            ++released;
        }
        for (const auto& id : invoices::idle_locks(c, InvoiceStatus::in_export,
                                                   now - settings.export_lock_idle_seconds)) {
            auto invoice = invoices::find(c, id);
            const auto before = invoice->status_before_lock.value_or(InvoiceStatus::confirmed);
            lifecycle::move(c, *invoice, before, "system",
                            {{"reason", "The export lock was released after its idle time."}});
            ++released;
        }
        return released;
    });
}

void ReceivedInvoiceService::Road::sweep() {
    std::unique_lock lock(sweeper_mutex);
    // wait_for returns true only once stopping is set, which ends the loop. Otherwise, every 30
    // seconds the mutex is dropped while idle locks are released, so a stop request is not held up
    // by the database work. A failure is logged and the loop goes on.
    while (!sweeper_wake.wait_for(lock, std::chrono::seconds(30), [this] { return stopping; })) {
        lock.unlock();
        try {
            if (const int released = release_idle_locks(clock::now_s()); released > 0) {
                log::info("Idle locks released", {{"count", released}});
            }
        } catch (const std::exception& e) {
            log::error("Releasing idle locks failed", {{"error", e.what()}});
        }
        lock.lock();
    }
}

} // namespace korvel::service
