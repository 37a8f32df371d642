/*
 * Takes received invoice documents from uploads, mailboxes and internal callers, extracts them in
 * the background and carries each one through review and export. Every submission goes through
 * Road::record, which stores the bytes, writes a CREATED record with its usage and event, and
 * queues the id. Queue workers run process, which extracts outside any transaction and then, in a
 * second write, splits batches into parts that wait for review or, for direct export, are
 * confirmed and delivered. Reviews and exports hold locks taken in the store, and a sweeper thread
 * frees idle ones. Every status change goes through move, which writes the record and its event
 * together.
 */
#include "service/received_invoice_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/log.h"
#include "documents/document_error.h"
#include "documents/envelope.h"
#include "documents/eslog_invoice.h"
#include "documents/file_name.h"
#include "documents/file_type.h"
#include "documents/image_pdf.h"
#include "documents/pdf_tools.h"
#include "service/electronic_invoice_page.h"
#include "service/listing.h"
#include "store/business_unit_store.h"
#include "store/tenant_store.h"
#include "store/usage_store.h"

#include <condition_variable>
#include <fstream>
#include <functional>
#include <thread>

namespace korvel::service {

using nlohmann::json;
using store::BusinessUnit;
using store::Connection;
using store::ReceivedInvoice;
namespace invoices = store::received_invoice_store;

namespace {

// Every status from confirmation on. confirm refuses to merge an attachment that is in any of
// them.
const std::vector<std::string> kConfirmedStatuses = {"CONFIRMED", "IN_EXPORT", "EXPORTED",
                                                     "EXPORT_ERROR"};

std::string now_text() {
    return clock::iso8601(clock::now_ms());
}

// A 409 that carries the current status in its details, so the client sees which status refused
// the action.
ApiError wrong_status(const ReceivedInvoice& invoice) {
    return ApiError(409, "INVALID_STATUS",
                    "The invoice cannot do this in status " + invoice.status + ".",
                    json{{"status", invoice.status}});
}

ApiError already_in_review() {
    return ApiError(409, "INVOICE_ALREADY_IN_REVIEW", "The invoice is already in review.",
                    json{{"status", "IN_REVIEW"}});
}

// Maps a document error to an answer: UnsupportedType gives 415 and Unreadable gives 400
// INVALID_FILE. InvalidData leaves the switch and gives 400 EXPORT_FAILED.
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

// The unit's own configuration decides; without one, the tenant's.
json configuration(const BusinessUnit& unit, const std::optional<store::Tenant>& tenant,
                   json store::BusinessUnit::*unit_member, json store::Tenant::*tenant_member) {
    const json& own = unit.*unit_member;
    // Only a non-empty object counts as the unit's own. An empty object or null falls back to the
    // tenant's, and with no tenant the result is null JSON, which callers test with is_object.
    if (own.is_object() && !own.empty()) {
        return own;
    }
    return tenant ? (*tenant).*tenant_member : json();
}

// An idempotent submission's answer is kept in this form, so a repeat is answered as the first.
std::string remembered_answer(const std::string& id) {
    return json{{"aggregate_id", id}, {"status", "CREATED"}}.dump();
}

// Rebuilds the receipt from the stored text with created set to false, so record does not queue
// the document a second time for a repeat.
Receipt receipt_of(const std::string& remembered) {
    const json answer = json::parse(remembered);
    return {answer.at("aggregate_id").get<std::string>(), answer.at("status").get<std::string>(),
            false};
}

// The extraction result as confirm-request details, for units that confirm without review.
json details_from_extraction(const json& received) {
    // Each field's `values` becomes the detail's `value`, so {name: total, values: ["12.50"]}
    // becomes {name: total, value: ["12.50"]}. A field without a name gets an empty name. VAT rate
    // rows are copied one by one, and line items are copied as a whole.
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

// Holds the state that requests, the queue workers and the sweeper thread share. queue is declared
// after the members process uses, so it is built after them and destroyed before them.
struct ReceivedInvoiceService::Road {
    Road(Context& context, const DocumentSettings& settings, documents::FileAddressSigner signer,
         std::unique_ptr<Extraction> extraction)
        : context(context), settings(settings), files(settings.files), signer(std::move(signer)),
          extraction(std::move(extraction)),
          queue(settings.workers, [this](const std::string& id) { process(id); }) {}

    Context& context;
    // A copy, so the settings object passed in need not outlive the service.
    DocumentSettings settings;
    documents::OriginalStore files;
    documents::FileAddressSigner signer;
    std::unique_ptr<Extraction> extraction;
    ProcessingQueue queue;
    // Guard and wake the sweeper thread. The service's destructor sets stopping under this mutex.
    std::mutex sweeper_mutex;
    std::condition_variable sweeper_wake;
    bool stopping = false;
    std::thread sweeper;

    // --- records and events ---------------------------------------------------------------

    void event(Connection& c, const ReceivedInvoice& invoice, const std::string& name,
               const std::string& by, json extra = json::object()) {
        // Reads the status and version from the invoice passed in, so move calls this after it has
        // set the new status and written the record.
        store::ReceivedInvoiceEvent e;
        e.event_id = crypto::uuid4();
        e.entity_id = invoice.aggregate_id;
        e.name = name;
        e.event_time = now_text();
        e.modified_by = by;
        e.version = invoice.version;
        // These keys are written over the caller's extra, so they replace any keys of the same
        // name it passed.
        extra["name"] = name;
        extra["entity_id"] = invoice.aggregate_id;
        extra["status"] = invoice.status;
        extra["version"] = invoice.version;
        extra["event_time"] = e.event_time;
        extra["modified_by"] = by;
        e.event_json = std::move(extra);
        invoices::add_event(c, e);
    }

    // Sets the status and writes the record and its event together.
    void move(Connection& c, ReceivedInvoice& invoice, const std::string& status,
              const std::string& event_name, const std::string& by, json extra = json::object()) {
        invoice.status = status;
        invoice.updated_at = now_text();
        // Only the two locked statuses keep the lock fields. Any other status clears the holder,
        // the lock time and the prior status, and this is how confirm, reject, export results and
        // the sweeper release a lock.
        if (status != "IN_REVIEW" && status != "IN_EXPORT") {
            invoice.lock_holder.reset();
            invoice.lock_taken_at.reset();
            invoice.status_before_lock.reset();
        }
        invoices::update(c, invoice);
        event(c, invoice, event_name, by, std::move(extra));
    }

    ReceivedInvoice visible(Connection& c, const Caller& caller, const std::string& id) {
        // An invoice of another tenant, or of a unit the caller may not see, answers 404 just as a
        // missing one does.
        auto invoice = invoices::find(c, id);
        if (!invoice || invoice->tenant_id != caller.tenant_id ||
            !caller.may_see_unit(invoice->business_unit_id)) {
            throw not_found("Received invoice");
        }
        return *invoice;
    }

    BusinessUnit unit_of(Connection& c, const std::string& unit_id) {
        auto unit = store::business_unit_store::find(c, unit_id);
        if (!unit) {
            throw not_found("Business unit");
        }
        return *unit;
    }

    std::string address(const ReceivedInvoice& invoice, const std::string& kind) {
        // Builds a signed address that file checks later. The query signs the tenant, the invoice
        // id, the kind and an expiry set a fixed lifetime from now.
        const long long expires = clock::now_s() + documents::kFileAddressLifetime.count();
        return context.settings.origin + "/files/received-invoices/" + invoice.aggregate_id + "/" +
               kind + "?" + signer.query(invoice.tenant_id, invoice.aggregate_id, kind, expires);
    }

    InvoiceView view(ReceivedInvoice invoice) {
        // Addresses are made only for the files the invoice has. Export addresses are signed
        // separately by export_data.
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

    // Stores the bytes (synced before the record names them), records the document CREATED with
    // its event and queues it. `earlier` may answer instead, inside the same transaction (an
    // idempotent resubmission).
    Receipt record(
        const std::string& tenant_id, const std::string& unit_id, std::string bytes,
        const std::string& file_name, bool batch, json source, const std::string& by,
        const std::function<std::optional<Receipt>(Connection&, const std::string& id)>& earlier) {
        // The type is identified before anything is stored, so an unsupported or unreadable file
        // is refused before any bytes are kept or any record is written.
        documents::FileType type{};
        try {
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
        invoice.original_key = files.put(bytes);
        invoice.batch = batch;
        const std::int64_t received_at = clock::now_ms();
        invoice.created_at = invoice.updated_at = clock::iso8601(received_at);
        if (!source.contains("created_at")) {
            // Documents of one mail share the moment the mail was read, so they group together.
            source["created_at"] = invoice.created_at;
        }
        invoice.source = std::move(source);
        // From here on only the stored key is needed, so the bytes are released before the write
        // transaction.
        bytes = std::string();

        // earlier runs inside the same write as the insert. Its check for a prior submission and
        // its remembering of this one therefore commit or fail together with the record.
        const Receipt receipt = context.db.write([&](Connection& c) {
            if (earlier) {
                if (auto previous = earlier(c, invoice.aggregate_id)) {
                    return *previous;
                }
            }
            invoices::insert(c, invoice);
            // The page count of the whole file is recorded here. When the file splits into several
            // documents, process adds a count for each part through record_part.
            store::usage_store::record(c, tenant_id, unit_id, invoice.aggregate_id, received_at,
                                       type.pages);
            event(c, invoice, "ReceivedInvoiceCreated", by,
                  {{"file_name", file_name}, {"source", invoice.source}});
            return Receipt{invoice.aggregate_id, invoice.status, true};
        });
        // Only a newly written document is queued. An answer from an earlier submission is
        // returned without queuing anything.
        if (receipt.created) {
            queue.push(invoice.aggregate_id);
        }
        return receipt;
    }

    // --- processing -----------------------------------------------------------------------

    struct Flow {
        // Filled by flow_of from the unit's configuration, or from the tenant's when the unit has
        // none.
        bool direct_export = false;
        bool folder_export = false;
        bool envelope = false;
        std::string document_type_name;
    };

    Flow flow_of(Connection& c, const std::string& unit_id) {
        const BusinessUnit unit = unit_of(c, unit_id);
        const auto tenant = store::tenant_store::find(c, unit.tenant_id);
        const json processing = configuration(unit, tenant, &BusinessUnit::processing_configuration,
                                              &store::Tenant::processing_configuration);
        const json exporting = configuration(unit, tenant, &BusinessUnit::export_configuration,
                                             &store::Tenant::export_configuration);
        // direct_export is set when processing_flow is DIRECT_EXPORT. folder_export is set when
        // the export configuration is named FolderExportConfigurationDto. envelope comes from
        // export_eslog_envelope. The document type name is invoice-generic when unset or empty.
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

    void process(const std::string& id) {
        // Runs on a queue worker in three steps: a short write claims the invoice, extraction runs
        // outside any transaction, and a second write applies the result only if the invoice is
        // still EXTRACTION_IN_PROGRESS.
        auto invoice = context.db.write([&](Connection& c) -> std::optional<ReceivedInvoice> {
            auto found = invoices::find(c, id);
            // Any other status is left alone. EXTRACTION_IN_PROGRESS is accepted, so work left by
            // a crash, or put back by retry_extraction, runs again.
            if (!found ||
                (found->status != "CREATED" && found->status != "EXTRACTION_IN_PROGRESS")) {
                return std::nullopt;
            }
            if (found->status == "CREATED") {
                move(c, *found, "EXTRACTION_IN_PROGRESS", "ReceivedInvoiceExtractionStarted",
                     "system");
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
            // An image is turned into a PDF that becomes file_key, and a PDF reuses the original's
            // key. Any other kind leaves pdf empty, so a split of it cannot be cut into pages.
            if (documents::is_image(type.kind)) {
                converted = documents::image_to_pdf(bytes, type.kind);
                invoice->file_key = files.put(converted);
                pdf = converted;
            } else if (type.kind == documents::FileKind::Pdf) {
                invoice->file_key = invoice->original_key;
                pdf = bytes;
            }
            // Read in a short transaction of its own, since the extraction after it may take long.
            const std::string type_name = context.db.read([&](Connection& c) {
                return flow_of(c, invoice->business_unit_id).document_type_name;
            });
            documents =
                extraction->extract(bytes, invoice->original_file_name, invoice->batch, type_name);
            // An empty result counts as a failure, so the invoice moves to EXTRACTION_FAILED
            // instead of having no parts.
            if (documents.empty()) {
                failure = "No document was found in the file.";
            } else if (type.kind == documents::FileKind::EslogXml) {
                // The page is written from the generic field names, whatever the unit's type.
                const auto generic =
                    extraction->extract(bytes, invoice->original_file_name, false, "");
                // A second extraction, with no batch and an empty type name, gives the generic
                // fields. If it finds nothing, file_key stays as it was.
                if (!generic.empty()) {
                    invoice->file_key =
                        files.put(electronic_invoice_page(generic.front().received_details));
                }
            }
        } catch (const std::exception& e) {
            // Any exception from storage, conversion or extraction becomes the failure text
            // recorded with the event.
            failure = e.what();
        }
        // Applies only to an ESLOG XML that failed and has no page yet. kind is empty when even
        // identification failed, so nothing is written in that case.
        if (!failure.empty() && kind == documents::FileKind::EslogXml && !invoice->file_key) {
            // Nothing was read from it, yet the document stays one to look at and try again.
            try {
                invoice->file_key =
                    files.put(unread_electronic_invoice_page(bytes, invoice->original_file_name));
            } catch (const std::exception& e) {
                // A failed page is only logged. The invoice still moves to EXTRACTION_FAILED
                // below.
                log::warn("The page of an unread electronic invoice failed",
                          {{"invoice_id", id}, {"error", e.what()}});
            }
        }

        // Ids to deliver after this write commits. deliver opens its own transactions and takes
        // the export lock, so it cannot run inside this one.
        std::vector<std::string> deliveries;
        context.db.write([&](Connection& c) {
            auto current = invoices::find(c, id);
            if (!current || current->status != "EXTRACTION_IN_PROGRESS") {
                return; // released or changed meanwhile
            }
            // The key found during extraction is kept even on failure, so an unread ESLOG page
            // stays viewable.
            current->file_key = invoice->file_key;
            if (!failure.empty()) {
                current->extraction_failed = true;
                move(c, *current, "EXTRACTION_FAILED", "ReceivedInvoiceExtractionFailed", "system",
                     {{"reason", failure}});
                log::warn("Extraction failed", {{"invoice_id", id}, {"error", failure}});
                return;
            }
            const Flow flow = flow_of(c, current->business_unit_id);
            // The first document keeps the original record. Each further one is a copy with a new
            // id, version 1 and status CREATED, inserted with a ReceivedInvoiceCreated event that
            // names the source in split_from.
            for (std::size_t i = 0; i < documents.size(); ++i) {
                ReceivedInvoice part = *current;
                if (i > 0) {
                    part.aggregate_id = crypto::uuid4();
                    part.version = 1;
                    part.status = "CREATED";
                    part.created_at = part.updated_at = now_text();
                    invoices::insert(c, part);
                    event(c, part, "ReceivedInvoiceCreated", "system", {{"split_from", id}});
                }
                // Pages are last minus first plus one, so documents on pages 1-2, 3 and 4-6 are
                // counted as 2, 1 and 3.
                if (documents.size() > 1) {
                    // Each document cut from a batch is paid for with its own pages.
                    store::usage_store::record_part(c, id, part.aggregate_id,
                                                    documents[i].last_page -
                                                        documents[i].first_page + 1);
                }
                // Only a split with a viewable PDF is cut. A single document keeps the whole file,
                // and the parts of a split with no PDF all keep the whole file's key.
                if (documents.size() > 1 && !pdf.empty()) {
                    part.file_key = files.put(
                        documents::cut_pdf(pdf, documents[i].first_page, documents[i].last_page));
                }
                part.received_details = documents[i].received_details;
                part.text_blocks = documents[i].text_blocks;
                part.recognition_type = documents[i].recognition_type;
                part.document_type_name = flow.document_type_name;
                part.extraction_failed = false;
                // Every part passes through EXTRACTION_FINISHED, with its event, before it reaches
                // the status it rests in.
                move(c, part, "EXTRACTION_FINISHED", "ReceivedInvoiceExtractionFinished", "system");
                // Direct export confirms without review: the details are built from the
                // extraction, the summary fields are filled, and units without folder export are
                // delivered after commit. With folder export the part stays CONFIRMED.
                if (flow.direct_export) {
                    part.details = details_from_extraction(part.received_details);
                    remember_summary(part);
                    move(c, part, "CONFIRMED", "ReceivedInvoiceConfirmed", "system");
                    if (!flow.folder_export) {
                        deliveries.push_back(part.aggregate_id);
                    }
                } else {
                    move(c, part, "WAITING_REVIEW", "ReceivedInvoiceWaitingReview", "system");
                }
            }
        });
        for (const auto& delivery : deliveries) {
            deliver(delivery, "system");
        }
    }

    static void remember_summary(ReceivedInvoice& invoice) {
        // Copies the supplier name, VAT id and invoice number out of the confirmed details into
        // their own fields, and an empty value becomes none. confirm's duplicate check runs only
        // when both the VAT id and the number are present.
        auto optional = [](const std::string& text) {
            return text.empty() ? std::nullopt : std::optional(text);
        };
        invoice.supplier_name =
            optional(documents::confirmed_value(invoice.details, "supplier_name"));
        invoice.supplier_vat_id =
            optional(documents::confirmed_value(invoice.details, "supplier_vat_id"));
        invoice.invoice_number =
            optional(documents::confirmed_value(invoice.details, "invoice_number"));
    }

    // --- export files ---------------------------------------------------------------------

    documents::Party buyer_of(Connection& c, const ReceivedInvoice& invoice) {
        // The buyer is the unit: its name and its own VAT id, or else the tenant's, or else empty.
        // Street, city, postal code and country come from the tenant's profile and are empty when
        // it lacks them.
        const BusinessUnit unit = unit_of(c, invoice.business_unit_id);
        const auto tenant = store::tenant_store::find(c, invoice.tenant_id);
        const json profile =
            tenant && tenant->profile.is_object() ? tenant->profile : json::object();
        documents::Party buyer;
        buyer.name = unit.name;
        buyer.vat_id = unit.vat_id.value_or(tenant && tenant->vat_id ? *tenant->vat_id : "");
        buyer.street = profile.value("address", "");
        buyer.city = profile.value("city", "");
        buyer.postal_code = profile.value("postal_code", "");
        buyer.country_code = profile.value("country", "");
        return buyer;
    }

    documents::EslogInvoice eslog_of(Connection& c, const ReceivedInvoice& invoice) {
        // Used by deliver, export_data and file, and each of them catches errors that come from
        // it.
        return documents::eslog_from_confirmed(invoice.details, invoice.is_proforma,
                                               buyer_of(c, invoice));
    }

    std::string document_pdf(const ReceivedInvoice& invoice) {
        // The adjusted file made by a merge wins over the document's own PDF. With neither, the
        // answer is 404.
        const auto& key = invoice.adjusted_file_key ? invoice.adjusted_file_key : invoice.file_key;
        if (!key) {
            throw not_found("Document PDF");
        }
        return files.get(*key);
    }

    static std::string base_name(const std::string& file_name) {
        // Drops a trailing .pdf in any letter case: invoice.PDF gives invoice, while scan.jpg and
        // any name shorter than four characters stay as they are.
        const auto lower_end = file_name.size() >= 4 ? file_name.substr(file_name.size() - 4) : "";
        std::string lowered = lower_end;
        for (auto& ch : lowered) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        return lowered == ".pdf" ? file_name.substr(0, file_name.size() - 4) : file_name;
    }

    // Delivery by the service's own channel: the files go to the outbox folder of the unit.
    void deliver(const std::string& id, const std::string& by) {
        auto taken = context.db.write([&](Connection& c) -> std::optional<ReceivedInvoice> {
            // When take_export_lock refuses, deliver returns without writing anything.
            if (!invoices::take_export_lock(c, id, "service", clock::now_s(), now_text())) {
                return std::nullopt;
            }
            auto invoice = invoices::find(c, id);
            event(c, *invoice, "ReceivedInvoiceInExport", by);
            return invoice;
        });
        if (!taken) {
            return;
        }
        std::string reason;
        try {
            // The XML and the envelope are built in a read transaction before the folder is
            // touched, so an error in the document leaves the outbox unchanged.
            const auto [xml, envelope] = context.db.read([&](Connection& c) {
                const auto eslog = eslog_of(c, *taken);
                const std::string base =
                    base_name(documents::safe_file_name(taken->original_file_name));
                return std::pair(
                    documents::write_eslog(eslog),
                    documents::write_envelope(eslog, {base + ".xml", base + ".pdf"}, now_text()));
            });
            // Each unit has its own folder under the outbox, created on first use. The files are
            // named with the invoice id in front, so two invoices with the same file name do not
            // collide.
            const auto folder = settings.outbox / taken->business_unit_id;
            std::filesystem::create_directories(folder);
            const std::string base =
                taken->aggregate_id + "_" +
                base_name(documents::safe_file_name(taken->original_file_name));
            std::ofstream(folder / (base + ".xml"), std::ios::binary) << xml;
            std::ofstream(folder / (base + ".pdf"), std::ios::binary) << document_pdf(*taken);
            std::ofstream(folder / (base + "_ENVELOPE.xml"), std::ios::binary) << envelope;
        } catch (const std::exception& e) {
            // Any exception becomes the reason recorded with EXPORT_ERROR.
            reason = e.what();
        }
        context.db.write([&](Connection& c) {
            auto invoice = invoices::find(c, id);
            // The outcome is written only while the invoice is still IN_EXPORT. If the sweeper or
            // a user moved it meanwhile, that newer status stands.
            if (!invoice || invoice->status != "IN_EXPORT") {
                return;
            }
            if (reason.empty()) {
                move(c, *invoice, "EXPORTED", "ReceivedInvoiceExported", by);
            } else {
                move(c, *invoice, "EXPORT_ERROR", "ReceivedInvoiceExportError", by,
                     {{"reason", reason}});
            }
        });
    }

    // --- idle locks -----------------------------------------------------------------------

    int release_idle_locks(std::int64_t now) {
        // Review locks past their idle time go back to WAITING_REVIEW. Export locks go back to the
        // status held before the lock, or CONFIRMED when none was kept, with the event that status
        // carries. The cutoff is now minus the idle seconds: at now 10000 with 600 idle seconds it
        // is 9400.
        return context.db.write([&](Connection& c) {
            int released = 0;
            for (const auto& id :
                 invoices::idle_locks(c, "IN_REVIEW", now - settings.review_lock_idle_seconds)) {
                auto invoice = invoices::find(c, id);
                move(c, *invoice, "WAITING_REVIEW", "ReceivedInvoiceWaitingReview", "system",
                     {{"reason", "The review lock was released after its idle time."}});
                ++released;
            }
            for (const auto& id :
                 invoices::idle_locks(c, "IN_EXPORT", now - settings.export_lock_idle_seconds)) {
                auto invoice = invoices::find(c, id);
                const std::string before = invoice->status_before_lock.value_or("CONFIRMED");
                // For example, a stalled export of an invoice that was EXPORTED returns to
                // EXPORTED with a ReceivedInvoiceExported event.
                const char* name = before == "EXPORTED"       ? "ReceivedInvoiceExported"
                                   : before == "EXPORT_ERROR" ? "ReceivedInvoiceExportError"
                                                              : "ReceivedInvoiceConfirmed";
                move(c, *invoice, before, name, "system",
                     {{"reason", "The export lock was released after its idle time."}});
                ++released;
            }
            return released;
        });
    }

    void sweep() {
        // The first round comes after 30 seconds, not at once. The wait returning true means
        // stopping, which ends the loop. The lock is dropped during the work so the destructor can
        // set stopping meanwhile, and a failed round is only logged.
        std::unique_lock lock(sweeper_mutex);
        while (
            !sweeper_wake.wait_for(lock, std::chrono::seconds(30), [this] { return stopping; })) {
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
};

ReceivedInvoiceService::ReceivedInvoiceService(Context& context, const DocumentSettings& settings,
                                               documents::FileAddressSigner signer,
                                               std::unique_ptr<Extraction> extraction)
    : road_(std::make_unique<Road>(context, settings, std::move(signer), std::move(extraction))) {
    // Work a crash or a stop left unfinished is taken up again.
    const auto unfinished = context.db.read([](Connection& c) {
        return invoices::in_status(c, {"CREATED", "EXTRACTION_IN_PROGRESS"});
    });
    // Each unfinished id is queued once. process accepts both statuses, so work that was already
    // under way starts over.
    for (const auto& invoice : unfinished) {
        road_->queue.push(invoice.aggregate_id);
    }
    // Started last, once road_ is complete. The destructor stops it before road_ is destroyed.
    road_->sweeper = std::thread([this] { road_->sweep(); });
}

ReceivedInvoiceService::~ReceivedInvoiceService() {
    {
        std::lock_guard lock(road_->sweeper_mutex);
        road_->stopping = true;
    }
    road_->sweeper_wake.notify_all();
    road_->sweeper.join();
}

std::optional<Receipt> ReceivedInvoiceService::repeated(const Caller& caller,
                                                        const IdempotencyKey& key) {
    // The key must have 1 to 200 characters. Among earlier submissions it is looked up only under
    // the calling user.
    if (key.key.empty() || key.key.size() > 200) {
        throw validation_error("Idempotency-Key",
                               "The Idempotency-Key header must have 1 to 200 characters.");
    }
    const auto earlier = road_->context.db.read(
        [&](Connection& c) { return invoices::submission(c, caller.user.aggregate_id, key.key); });
    if (!earlier) {
        return std::nullopt;
    }
    // The same key with a different request hash is refused with 422 rather than answered with
    // another request's receipt.
    if (earlier->first != key.request_hash) {
        throw ApiError(422, "IDEMPOTENCY_KEY_REUSED",
                       "This Idempotency-Key was used for another request.");
    }
    return receipt_of(earlier->second);
}

Receipt ReceivedInvoiceService::submit(const Caller& caller, DocumentInput document, bool batch,
                                       const std::optional<IdempotencyKey>& key) {
    Road& r = *road_;
    const std::string user_id = caller.user.aggregate_id;
    // Checked before the unit is looked up or anything is stored.
    if (document.bytes.size() > kMaxFileBytes) {
        throw ApiError(413, "PAYLOAD_TOO_LARGE", "The file is larger than 35 MiB.");
    }
    // A key's documents go to its processing unit, whatever the request names.
    const std::string unit_id = caller.processing_unit
                                    ? *caller.processing_unit
                                    : document.business_unit_id.value_or(std::string());
    // The checks run in this order: an unknown or foreign unit gives 404, a unit outside the
    // caller's authorized units gives 403, then the rank is checked, and an inactive unit gives
    // 400.
    r.context.db.read([&](Connection& c) {
        const auto unit = store::business_unit_store::find(c, unit_id);
        if (!unit || unit->tenant_id != caller.tenant_id) {
            throw not_found("Business unit");
        }
        if (!caller.may_see_unit(unit_id)) {
            throw forbidden("The business unit is outside your authorized units.");
        }
        require_rank(caller, "BU_USER");
        if (!unit->active) {
            throw ApiError(400, "BUSINESS_UNIT_INACTIVE", "The business unit is not active.");
        }
    });
    return r.record(caller.tenant_id, unit_id, std::move(document.bytes),
                    documents::safe_file_name(document.file_name), batch,
                    {{"type", "UPLOAD"},
                     {"user_id", user_id},
                     {"uploaded_by", caller.user.email},
                     {"from_email", nullptr},
                     {"subject", nullptr}},
                    caller.user.email,
                    [&](Connection& c, const std::string& id) -> std::optional<Receipt> {
                        // Without a key nothing is remembered. With one, a submission committed
                        // since repeated ran wins; otherwise the key, the hash and this document's
                        // receipt are stored in the same transaction as the insert.
                        if (!key) {
                            return std::nullopt;
                        }
                        if (const auto earlier = invoices::submission(c, user_id, key->key)) {
                            return receipt_of(earlier->second); // a parallel twin committed first
                        }
                        invoices::remember_submission(c, user_id, key->key, key->request_hash,
                                                      remembered_answer(id), now_text());
                        return std::nullopt;
                    });
}

std::string ReceivedInvoiceService::receive(const std::string& tenant_id,
                                            const std::string& unit_id, const std::string& bytes,
                                            const std::string& file_name, const json& source) {
    // Sets batch to false and passes no earlier check, so every call records a new document, with
    // system as its author. Only the new id is returned.
    return road_
        ->record(tenant_id, unit_id, bytes, documents::safe_file_name(file_name), false, source,
                 "system", nullptr)
        .id;
}

Receipt ReceivedInvoiceService::receive_mail(const store::BusinessUnit& unit, std::string bytes,
                                             const std::string& file_name, const json& source,
                                             const std::string& key) {
    Road& r = *road_;
    if (bytes.size() > kMaxFileBytes) {
        throw ApiError(413, "PAYLOAD_TOO_LARGE", "The file is larger than 35 MiB.");
    }
    // Batch splitting comes from the unit's processing configuration, or else the tenant's, and is
    // false when unset.
    const bool batch = r.context.db.read([&](Connection& c) {
        const json processing = configuration(unit, store::tenant_store::find(c, unit.tenant_id),
                                              &BusinessUnit::processing_configuration,
                                              &store::Tenant::processing_configuration);
        return processing.is_object() && processing.value("batch_splitting", false);
    });
    // Remembered under the unit's mailbox, apart from any user's keys.
    const std::string owner = "inbox:" + unit.aggregate_id;
    // Stored with the key. The lookup below answers any earlier submission under the same owner
    // and key.
    const std::string request_hash = crypto::sha256_hex(bytes);
    return r.record(unit.tenant_id, unit.aggregate_id, std::move(bytes),
                    documents::safe_file_name(file_name), batch, source, "system",
                    [&](Connection& c, const std::string& id) -> std::optional<Receipt> {
                        if (const auto earlier = invoices::submission(c, owner, key)) {
                            return receipt_of(earlier->second);
                        }
                        invoices::remember_submission(c, owner, key, request_hash,
                                                      remembered_answer(id), now_text());
                        return std::nullopt;
                    });
}

InvoiceView ReceivedInvoiceService::get(const Caller& caller, const std::string& id,
                                        bool put_in_review) {
    Road& r = *road_;
    return r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        // Read-only users look without locking.
        if (put_in_review && caller.rank() >= rank_of("BU_USER")) {
            // take_review_lock decides. An event is written only for the move out of
            // WAITING_REVIEW, so any other successful take writes none. A refusal gives 409 while
            // the invoice is IN_REVIEW; in any other status the invoice is simply shown.
            const bool was_waiting = invoice.status == "WAITING_REVIEW";
            if (invoices::take_review_lock(c, id, caller.user.aggregate_id, clock::now_s(),
                                           now_text())) {
                // Read again so that the view shows the status and lock fields the lock wrote.
                invoice = *invoices::find(c, id);
                if (was_waiting) {
                    r.event(c, invoice, "ReceivedInvoiceInReview", caller.user.email);
                }
            } else if (invoice.status == "IN_REVIEW") {
                throw already_in_review();
            }
        }
        return r.view(std::move(invoice));
    });
}

void ReceivedInvoiceService::confirm(const Caller& caller, const std::string& id,
                                     const ConfirmInput& input) {
    Road& r = *road_;
    require_rank(caller, "BU_USER");
    const auto& merge = input.merge_attachments;
    const bool deliver = r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        // Only the lock holder may confirm. Another user's review answers 409
        // INVOICE_ALREADY_IN_REVIEW, and any status other than IN_REVIEW answers 409
        // INVALID_STATUS.
        if (invoice.status == "IN_REVIEW" && invoice.lock_holder != caller.user.aggregate_id) {
            throw already_in_review();
        }
        if (invoice.status != "IN_REVIEW") {
            throw wrong_status(invoice);
        }
        invoice.details = input.details;
        invoice.is_proforma = input.is_proforma;
        Road::remember_summary(invoice);
        // The duplicate check uses the VAT id and number taken from the new details, runs only
        // when both are present, and is skipped when ignore_duplicate_check is set.
        if (!input.ignore_duplicate_check && invoice.supplier_vat_id && invoice.invoice_number &&
            invoices::number_taken(c, invoice.tenant_id, *invoice.supplier_vat_id,
                                   *invoice.invoice_number, id)) {
            throw ApiError(400, "INVOICE_NUMBER_EXISTS",
                           "An invoice with this number from this supplier was already confirmed.",
                           json{{"supplier_vat_id", *invoice.supplier_vat_id},
                                {"invoice_number", *invoice.invoice_number}});
        }
        std::vector<ReceivedInvoice> attachments;
        for (const auto& attachment_id : merge) {
            auto attachment = invoices::find(c, attachment_id);
            // An attachment must exist, differ from this invoice, belong to the same tenant and a
            // visible unit, be neither confirmed in any form nor merged, and, if in review, be
            // held by the caller. The first attachment that fails stops the whole confirm with
            // 400.
            const bool usable = attachment && attachment_id != id &&
                                attachment->tenant_id == invoice.tenant_id &&
                                caller.may_see_unit(attachment->business_unit_id) &&
                                std::find(kConfirmedStatuses.begin(), kConfirmedStatuses.end(),
                                          attachment->status) == kConfirmedStatuses.end() &&
                                attachment->status != "MERGED" &&
                                (attachment->status != "IN_REVIEW" ||
                                 attachment->lock_holder == caller.user.aggregate_id);
            if (!usable) {
                throw ApiError(
                    400, "BUSINESS_RULE_VIOLATION",
                    "Invoice " + attachment_id +
                        " cannot be merged: it is confirmed, exported, merged or not available.",
                    json{{"invoice_id", attachment_id}});
            }
            attachments.push_back(*attachment);
        }
        if (!attachments.empty()) {
            // The merged PDF puts this invoice first and then the attachments in request order,
            // each taken from its adjusted file when it has one. The result becomes this invoice's
            // adjusted file.
            std::vector<std::string> pdfs{r.document_pdf(invoice)};
            for (const auto& attachment : attachments) {
                pdfs.push_back(r.document_pdf(attachment));
            }
            invoice.adjusted_file_key = r.files.put(documents::merge_pdfs(pdfs));
            for (auto& attachment : attachments) {
                // Each attachment ends MERGED with merged_into naming this invoice, and move
                // clears any review lock the caller held on it.
                r.move(c, attachment, "MERGED", "ReceivedInvoiceMerged", caller.user.email,
                       {{"merged_into", id}});
            }
            r.event(c, invoice, "ReceivedInvoiceAttachmentsMerged", caller.user.email,
                    {{"attachments", merge}});
        }
        invoice.processed_by = caller.user.email;
        r.move(c, invoice, "CONFIRMED", "ReceivedInvoiceConfirmed", caller.user.email,
               {{"details", invoice.details}});
        // Delivery runs after the write commits, unless the unit exports to a folder, where the
        // invoice waits as CONFIRMED.
        return !r.flow_of(c, invoice.business_unit_id).folder_export;
    });
    if (deliver) {
        r.deliver(id, caller.user.email);
    }
}

void ReceivedInvoiceService::reject(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_rank(caller, "BU_USER");
    r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        // Same lock rule as confirm. REJECTED is not a locked status, so move releases the lock.
        if (invoice.status == "IN_REVIEW" && invoice.lock_holder != caller.user.aggregate_id) {
            throw already_in_review();
        }
        if (invoice.status != "IN_REVIEW") {
            throw wrong_status(invoice);
        }
        invoice.processed_by = caller.user.email;
        r.move(c, invoice, "REJECTED", "ReceivedInvoiceRejected", caller.user.email);
    });
}

void ReceivedInvoiceService::bad_model(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_rank(caller, "BU_USER");
    // Only visibility and rank are checked. The report is logged and nothing is stored.
    r.context.db.read([&](Connection& c) { r.visible(c, caller, id); });
    log::info("Bad extraction model reported",
              {{"invoice_id", id}, {"user_id", caller.user.aggregate_id}});
}

void ReceivedInvoiceService::put_to_waiting_review(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_rank(caller, "BU_USER");
    r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        static const std::vector<std::string> from = {"IN_REVIEW", "CONFIRMED",
                                                      "EXPORTED",  "EXPORT_ERROR",
                                                      "REJECTED",  "EXTRACTION_FINISHED"};
        // BU_ADMIN or higher may take an invoice out of another user's review; everyone else must
        // hold the lock. Any status outside `from`, such as CREATED or MERGED, answers 409.
        if (invoice.status == "IN_REVIEW" && invoice.lock_holder != caller.user.aggregate_id &&
            caller.rank() < rank_of("BU_ADMIN")) {
            throw already_in_review();
        }
        if (std::find(from.begin(), from.end(), invoice.status) == from.end()) {
            throw wrong_status(invoice);
        }
        r.move(c, invoice, "WAITING_REVIEW", "ReceivedInvoiceWaitingReview", caller.user.email);
    });
}

void ReceivedInvoiceService::retry_extraction(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_rank(caller, "BU_ADMIN");
    r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        // EXTRACTION_FAILED qualifies only with extraction_failed set, which process sets together
        // with that status.
        const bool allowed = invoice.status == "WAITING_REVIEW" || invoice.status == "IN_REVIEW" ||
                             (invoice.status == "EXTRACTION_FAILED" && invoice.extraction_failed);
        if (!allowed) {
            throw wrong_status(invoice);
        }
        invoice.extraction_failed = false;
        r.move(c, invoice, "EXTRACTION_IN_PROGRESS", "ReceivedInvoiceExtractionStarted",
               caller.user.email);
    });
    // Queued after the write commits, so the worker finds EXTRACTION_IN_PROGRESS and runs the
    // extraction again.
    r.queue.push(id);
}

void ReceivedInvoiceService::reexport(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_rank(caller, "BU_USER");
    const bool deliver = r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        if (invoice.status != "CONFIRMED" && invoice.status != "EXPORTED" &&
            invoice.status != "EXPORT_ERROR") {
            throw wrong_status(invoice);
        }
        if (r.flow_of(c, invoice.business_unit_id).folder_export) {
            // The folder is on a user's machine: the invoice waits there for the next export.
            if (invoice.status != "CONFIRMED") {
                // An invoice that is already CONFIRMED stays as it is, with no new event.
                r.move(c, invoice, "CONFIRMED", "ReceivedInvoiceConfirmed", caller.user.email,
                       {{"reason", "Export requested again."}});
            }
            return false;
        }
        return true;
    });
    // Delivered after the write commits, and deliver takes the export lock itself.
    if (deliver) {
        r.deliver(id, caller.user.email);
    }
}

ExportData ReceivedInvoiceService::export_data(const Caller& caller, const std::string& id,
                                               bool put_in_export) {
    Road& r = *road_;
    auto invoice = r.context.db.write([&](Connection& c) {
        auto found = r.visible(c, caller, id);
        // Without put_in_export the data is only looked at: there is no rank check and no lock.
        if (!put_in_export) {
            return found;
        }
        require_rank(caller, "BU_USER");
        if (!invoices::take_export_lock(c, id, caller.user.aggregate_id, clock::now_s(),
                                        now_text())) {
            // A refused lock answers 409 INVOICE_ALREADY_IN_EXPORT while some export holds it, and
            // 409 INVALID_STATUS otherwise.
            if (found.status == "IN_EXPORT") {
                throw ApiError(409, "INVOICE_ALREADY_IN_EXPORT",
                               "Invoice is already being exported.");
            }
            throw wrong_status(found);
        }
        found = *invoices::find(c, id);
        r.event(c, found, "ReceivedInvoiceInExport", caller.user.email);
        return found;
    });
    std::string reason;
    bool envelope = false;
    try {
        r.context.db.read([&](Connection& c) {
            // The XML is written only to see that it can be, and the result is discarded. The
            // files themselves are made when their signed addresses are fetched.
            documents::write_eslog(r.eslog_of(c, invoice));
            envelope = r.flow_of(c, invoice.business_unit_id).envelope;
        });
    } catch (const documents::DocumentError& error) {
        reason = error.what();
    }
    if (!reason.empty()) {
        // A failed check moves a locked invoice to EXPORT_ERROR, which also releases the lock, and
        // then answers 400. When the invoice was only looked at, nothing changes.
        if (put_in_export) {
            r.context.db.write([&](Connection& c) {
                auto current = invoices::find(c, id);
                if (current && current->status == "IN_EXPORT") {
                    r.move(c, *current, "EXPORT_ERROR", "ReceivedInvoiceExportError",
                           caller.user.email, {{"reason", reason}});
                }
            });
        }
        throw ApiError(400, "EXPORT_FAILED", reason);
    }
    // The signed addresses point to the xml, original and envelope kinds that file serves. The
    // envelope is included only when the unit's export configuration asks for it.
    ExportData data{r.address(invoice, "xml"), r.address(invoice, "original"),
                    documents::safe_file_name(invoice.original_file_name), std::nullopt};
    if (envelope) {
        data.envelope_address = r.address(invoice, "envelope");
    }
    return data;
}

void ReceivedInvoiceService::set_status(const Caller& caller, const std::string& id,
                                        const std::string& status) {
    Road& r = *road_;
    require_rank(caller, "BU_USER");
    // Only EXPORTED or EXPORT_ERROR, and only from IN_EXPORT. Both are unlocked statuses, so move
    // releases the export lock.
    if (status != "EXPORTED" && status != "EXPORT_ERROR") {
        throw validation_error("status", "status is EXPORTED or EXPORT_ERROR.");
    }
    r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        if (invoice.status != "IN_EXPORT") {
            throw wrong_status(invoice);
        }
        r.move(c, invoice, status,
               status == "EXPORTED" ? "ReceivedInvoiceExported" : "ReceivedInvoiceExportError",
               caller.user.email);
    });
}

std::vector<store::ReceivedInvoiceEvent>
ReceivedInvoiceService::events(const Caller& caller, const std::string& id, int limit) {
    Road& r = *road_;
    return r.context.db.read([&](Connection& c) {
        r.visible(c, caller, id);
        // The store's order is reversed, so a newest-first list comes back oldest first.
        auto latest_first = invoices::events(c, id, limit);
        return std::vector<store::ReceivedInvoiceEvent>(
            std::make_move_iterator(latest_first.rbegin()),
            std::make_move_iterator(latest_first.rend()));
    });
}

Listing<InvoiceView> ReceivedInvoiceService::list(const Caller& caller, store::InvoiceFilter filter,
                                                  const std::optional<store::Page>& page) {
    Road& r = *road_;
    // A named unit outside the caller's units answers 403 rather than an empty list. The tenant
    // and the visible units are then forced into the filter, so it cannot reach past them.
    if (filter.business_unit_id && !caller.may_see_unit(*filter.business_unit_id)) {
        throw forbidden("The business unit is outside your authorized units.");
    }
    filter.tenant_id = caller.tenant_id;
    filter.units = caller.visible_units();
    return r.context.db.read([&](Connection& c) {
        std::vector<InvoiceView> found;
        for (auto& invoice : invoices::list(c, filter, page)) {
            found.push_back(r.view(std::move(invoice)));
        }
        // Paging uses each invoice's aggregate id.
        return listing(std::move(found), page,
                       [](const InvoiceView& shown) { return shown.invoice.aggregate_id; });
    });
}

Listing<InvoiceView>
ReceivedInvoiceService::waiting_review(const Caller& caller, const std::string& unit_id,
                                       const std::optional<store::Page>& page) {
    Road& r = *road_;
    // Checks the unit first, so an unknown or foreign unit answers 404. list then applies the
    // caller's visibility again.
    r.context.db.read([&](Connection& c) {
        const auto unit = store::business_unit_store::find(c, unit_id);
        if (!unit || unit->tenant_id != caller.tenant_id) {
            throw not_found("Business unit");
        }
        if (!caller.may_see_unit(unit_id)) {
            throw forbidden("The business unit is outside your authorized units.");
        }
    });
    store::InvoiceFilter filter;
    filter.business_unit_id = unit_id;
    filter.statuses = std::vector<std::string>{"WAITING_REVIEW", "IN_REVIEW"};
    return list(caller, filter, page);
}

std::map<std::string, std::vector<InvoiceView>>
ReceivedInvoiceService::waiting_export(const Caller& caller) {
    Road& r = *road_;
    store::InvoiceFilter filter;
    filter.tenant_id = caller.tenant_id;
    filter.units = caller.visible_units();
    filter.statuses = std::vector<std::string>{"CONFIRMED"};
    // Every CONFIRMED invoice the caller may see, in ascending order and unpaged, grouped by unit
    // id.
    filter.ascending = true;
    return r.context.db.read([&](Connection& c) {
        std::map<std::string, std::vector<InvoiceView>> per_unit;
        for (auto& invoice : invoices::list(c, filter, std::nullopt)) {
            const std::string unit_id = invoice.business_unit_id;
            per_unit[unit_id].push_back(r.view(std::move(invoice)));
        }
        return per_unit;
    });
}

ServedFile ReceivedInvoiceService::file(const std::string& id, const std::string& kind,
                                        const std::string& expires, const std::string& signature) {
    Road& r = *road_;
    const auto invoice = r.context.db.read([&](Connection& c) { return invoices::find(c, id); });
    // There is no caller here: the signed address is the only check, bound to the tenant, the
    // invoice, the kind and the expiry. A missing invoice and a bad signature both give the same
    // 403.
    if (!invoice ||
        !r.signer.valid(invoice->tenant_id, id, kind, expires, signature, clock::now_s())) {
        throw ApiError(403, "INVALID_FILE_ADDRESS",
                       "The file address is not valid or has expired.");
    }
    const std::string base =
        Road::base_name(documents::safe_file_name(invoice->original_file_name));
    // file and adjusted_file fall through to 404 when their key is absent. original serves the
    // adjusted file or else the viewable PDF, not the uploaded bytes.
    if (kind == "file" && invoice->file_key) {
        return {r.files.get(*invoice->file_key), "application/pdf", base + ".pdf"};
    }
    if (kind == "adjusted_file" && invoice->adjusted_file_key) {
        return {r.files.get(*invoice->adjusted_file_key), "application/pdf", base + ".pdf"};
    }
    if (kind == "original") {
        return {r.document_pdf(*invoice), "application/pdf", base + ".pdf"};
    }
    // The XML is built anew on each request from the confirmed details. The envelope takes the
    // invoice's updated_at as its time, not the time of the request.
    if (kind == "xml" || kind == "envelope") {
        return r.context.db.read([&](Connection& c) {
            try {
                const auto eslog = r.eslog_of(c, *invoice);
                if (kind == "xml") {
                    return ServedFile{documents::write_eslog(eslog), "application/xml",
                                      base + ".xml"};
                }
                // Written and discarded so that a document error surfaces, just as it does for the
                // XML, before the envelope is made.
                documents::write_eslog(eslog);
                return ServedFile{documents::write_envelope(eslog, {base + ".xml", base + ".pdf"},
                                                            invoice->updated_at),
                                  "application/xml", base + "_ENVELOPE.xml"};
            } catch (const documents::DocumentError& error) {
                throw ApiError(400, "EXPORT_FAILED", error.what());
            }
        });
    }
    throw not_found("File");
}

int ReceivedInvoiceService::release_idle_locks(std::int64_t now_s) {
    // Lets the release run with a time given by the caller, apart from the sweeper's own rounds.
    return road_->release_idle_locks(now_s);
}

void ReceivedInvoiceService::wait_until_processed() {
    // Waits on the processing queue's idle state.
    road_->queue.wait_idle();
}

} // namespace korvel::service
