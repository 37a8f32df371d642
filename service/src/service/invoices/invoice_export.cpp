// Export: the files a caller exports itself, its outcome, exporting again, the signed files.

#include "service/invoices/invoice_export.h"

#include "core/clock.h"
#include "documents/document_error.h"
#include "documents/envelope.h"
#include "documents/eslog_invoice.h"
#include "documents/file_name.h"
#include "service/invoices/confirmed_details.h"
#include "service/invoices/invoice_files.h"
#include "service/invoices/invoice_records.h"
#include "store/tenant_store.h"

#include <fstream>

namespace korvel::service {

using nlohmann::json;
using store::BusinessUnit;
using store::Connection;
using store::ReceivedInvoice;
namespace invoices = store::received_invoice_store;

namespace {

// The buyer is the business unit, with the unit's VAT id, else the tenant's, else empty. Address
// parts come from the tenant profile and are empty when it is missing or not an object.
documents::Party buyer_of(Connection& c, const ReceivedInvoice& invoice) {
    const BusinessUnit unit = unit_of(c, invoice.business_unit_id);
    const auto tenant = store::tenant_store::find(c, invoice.tenant_id);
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

} // namespace

InvoiceExport::Files InvoiceExport::export_files(const ReceivedInvoice& invoice) {
    // Files already built for this record are served from storage, but only when both keys are
    // present. Otherwise both files are built again.
    if (invoice.export_xml_key && invoice.export_envelope_key) {
        return {files_.originals.get(*invoice.export_xml_key),
                files_.originals.get(*invoice.export_envelope_key)};
    }
    const auto unit = context_.db.read([&](Connection& c) { return buyer_of(c, invoice); });
    const auto confirmed = confirmed_of(invoice);
    const std::string base = InvoiceFiles::base_name(invoice.original_file_name);
    Files built{documents::write_eslog(confirmed, unit),
                documents::write_envelope(confirmed, unit, {base + ".xml", base + ".pdf"},
                                          invoice.updated_at)};
    // Both files are stored before their keys are remembered, and the stores happen outside any
    // database transaction.
    const auto xml_key = files_.originals.put(built.xml);
    const auto envelope_key = files_.originals.put(built.envelope);
    // Only for the record they were built from: a new lock or confirmation builds its own.
    context_.db.write([&](Connection& c) {
        invoices::remember_export_files(c, invoice.aggregate_id, invoice.version, xml_key,
                                        envelope_key);
    });
    return built;
}

void InvoiceExport::deliver(const std::string& id, const std::string& by) {
    // take_export_lock is called with "service" as the holder. When it gives nothing, delivery
    // returns without any change.
    auto taken = context_.db.write(
        [&](Connection& c) { return lifecycle::take_export_lock(c, id, "service", by); });
    if (!taken) {
        return;
    }
    std::string reason;
    // Any exception while building or writing becomes the export_error reason, instead of leaving
    // the invoice in export.
    try {
        const auto files = export_files(*taken);
        const auto folder = outbox_ / taken->business_unit_id;
        std::filesystem::create_directories(folder);
        // The aggregate id prefix keeps two invoices with the same original file name apart within
        // one unit's folder.
        const std::string base =
            taken->aggregate_id + "_" + InvoiceFiles::base_name(taken->original_file_name);
        std::ofstream(folder / (base + ".xml"), std::ios::binary) << files.xml;
        std::ofstream(folder / (base + ".pdf"), std::ios::binary) << files_.document_pdf(*taken);
        std::ofstream(folder / (base + "_ENVELOPE.xml"), std::ios::binary) << files.envelope;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // The invoice is read again in a new transaction and moved only if it is still in export, so a
    // status set meanwhile is left alone.
    context_.db.write([&](Connection& c) {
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

void InvoiceExport::reexport(const Caller& caller, const std::string& id) {
    require_role(caller, Role::bu_user);
    const bool ours = context_.db.write([&](Connection& c) {
        auto invoice = visible_invoice(c, caller, id);
        // Whatever may be exported may be exported again.
        lifecycle::require(invoice, InvoiceStatus::in_export);
        // A folder-export unit only returns the invoice to confirmed. Every other unit is
        // delivered to now.
        if (flow_of(c, invoice.business_unit_id).folder_export) {
            // The folder is on a user's machine: the invoice waits there for the next export.
            if (invoice.status != InvoiceStatus::confirmed) {
                lifecycle::move(c, invoice, InvoiceStatus::confirmed, caller.user.email,
                                {{"reason", "Export requested again."}});
            }
            return false;
        }
        return true;
    });
    // deliver runs after this transaction has committed and takes the export lock itself.
    if (ours) {
        deliver(id, caller.user.email);
    }
}

ExportData InvoiceExport::export_data(const Caller& caller, const std::string& id,
                                      bool put_in_export) {
    auto invoice = context_.db.write([&](Connection& c) {
        auto found = visible_invoice(c, caller, id);
        // Without put_in_export this only reads the invoice. With it, the caller takes the export
        // lock, and a refused lock becomes a 409 when the invoice is already in export, or a
        // wrong-status error otherwise.
        if (!put_in_export) {
            return found;
        }
        require_role(caller, Role::bu_user);
        if (auto locked =
                lifecycle::take_export_lock(c, id, caller.user.aggregate_id, caller.user.email)) {
            return std::move(*locked);
        }
        if (found.status == InvoiceStatus::in_export) {
            throw ApiError(409, "INVOICE_ALREADY_IN_EXPORT", "Invoice is already being exported.");
        }
        throw lifecycle::wrong_status(found);
    });
    std::string reason;
    try {
        // The files are built now so that a failure is reported here rather than when an address
        // is fetched. The returned files are dropped, since export_files has stored them.
        export_files(invoice);
    } catch (const documents::DocumentError& error) {
        reason = error.what();
    }
    // Only a DocumentError leads here; other exceptions pass through unchanged.
    if (!reason.empty()) {
        if (put_in_export) {
            context_.db.write([&](Connection& c) {
                auto current = invoices::find(c, id);
                if (current && current->status == InvoiceStatus::in_export) {
                    lifecycle::move(c, *current, InvoiceStatus::export_error, caller.user.email,
                                    {{"reason", reason}});
                }
            });
        }
        throw ApiError(400, "EXPORT_FAILED", reason);
    }
    ExportData data{files_.address(invoice, "xml"), files_.address(invoice, "original"),
                    documents::safe_file_name(invoice.original_file_name), std::nullopt};
    // The envelope address is given only when the unit's flow uses an envelope.
    if (context_.db.read([&](Connection& c) { return flow_of(c, invoice.business_unit_id); })
            .envelope) {
        data.envelope_address = files_.address(invoice, "envelope");
    }
    return data;
}

void InvoiceExport::set_status(const Caller& caller, const std::string& id, InvoiceStatus status) {
    require_role(caller, Role::bu_user);
    if (status != InvoiceStatus::exported && status != InvoiceStatus::export_error) {
        throw validation_error("status", "status is EXPORTED or EXPORT_ERROR.");
    }
    context_.db.write([&](Connection& c) {
        auto invoice = visible_invoice(c, caller, id);
        // Exported means the holder's export finished; nobody else can know that it did.
        const bool holder = invoice.status == InvoiceStatus::in_export &&
                            invoice.lock_holder == caller.user.aggregate_id;
        // Admins may mark an invoice exported without holding the lock. Marking export_error needs
        // no lock at all.
        if (status == InvoiceStatus::exported && !holder && !caller.is_admin()) {
            throw ApiError(409, "EXPORT_LOCK_NOT_HELD",
                           "Only the user who holds the invoice's export may mark it exported.");
        }
        lifecycle::move(c, invoice, status, caller.user.email);
    });
}

ServedFile InvoiceExport::file(const std::string& id, const std::string& kind,
                               const std::string& expires, const std::string& signature) {
    const auto invoice = context_.db.read([&](Connection& c) { return invoices::find(c, id); });
    // An unknown invoice gets the same 403 as a bad or expired signature. The check covers tenant,
    // id, kind and expiry against the current time.
    if (!invoice ||
        !files_.signer.valid(invoice->tenant_id, id, kind, expires, signature, clock::now_s())) {
        throw ApiError(403, "INVALID_FILE_ADDRESS",
                       "The file address is not valid or has expired.");
    }
    const std::string base = InvoiceFiles::base_name(invoice->original_file_name);
    // 'file' and 'adjusted_file' without a stored key end in not_found.
    if (kind == "file" && invoice->file_key) {
        return {files_.originals.get(*invoice->file_key), "application/pdf", base + ".pdf"};
    }
    if (kind == "adjusted_file" && invoice->adjusted_file_key) {
        return {files_.originals.get(*invoice->adjusted_file_key), "application/pdf",
                base + ".pdf"};
    }
    if (kind == "original") {
        return {files_.document_pdf(*invoice), "application/pdf", base + ".pdf"};
    }
    // xml and envelope are built on demand through export_files, which stores them the first time,
    // and a build failure becomes a 400.
    if (kind == "xml" || kind == "envelope") {
        try {
            auto files = export_files(*invoice);
            if (kind == "xml") {
                return {std::move(files.xml), "application/xml", base + ".xml"};
            }
            return {std::move(files.envelope), "application/xml", base + "_ENVELOPE.xml"};
        } catch (const documents::DocumentError& error) {
            throw ApiError(400, "EXPORT_FAILED", error.what());
        }
    }
    throw not_found("File");
}

} // namespace korvel::service
