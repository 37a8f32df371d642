// Export: the files a caller exports itself, its outcome, exporting again, the signed files.

#include "service/invoices/received_invoice_road.h"

#include "core/clock.h"
#include "documents/document_error.h"
#include "documents/envelope.h"
#include "documents/file_name.h"

namespace korvel::service {

using store::Connection;
namespace invoices = store::received_invoice_store;

void ReceivedInvoiceService::reexport(const Caller& caller, const std::string& id) {
    Road& r = *road_;
    require_role(caller, Role::bu_user);
    // The write returns whether to deliver now. It returns false for folder-export units, where
    // moving back to CONFIRMED is the whole step. Delivery itself runs only after the transaction
    // commits.
    const bool deliver = r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        // Whatever may be exported may be exported again.
        lifecycle::require(invoice, InvoiceStatus::in_export);
        if (r.flow_of(c, invoice.business_unit_id).folder_export) {
            // The folder is on a user's machine: the invoice waits there for the next export.
            if (invoice.status != InvoiceStatus::confirmed) {
                lifecycle::move(c, invoice, InvoiceStatus::confirmed, caller.user.email,
                                {{"reason", "Export requested again."}});
            }
            return false;
        }
        return true;
    });
    if (deliver) {
        r.deliver(id, caller.user.email);
    }
}

ExportData ReceivedInvoiceService::export_data(const Caller& caller, const std::string& id,
                                               bool put_in_export) {
    Road& r = *road_;
    // Without put_in_export this only checks visibility and returns the invoice as stored. With
    // it, the caller must be a BU user, and the export lock is taken under the caller's user
    // aggregate id.
    auto invoice = r.context.db.write([&](Connection& c) {
        auto found = r.visible(c, caller, id);
        if (!put_in_export) {
            return found;
        }
        require_role(caller, Role::bu_user);
        if (auto locked =
                lifecycle::take_export_lock(c, id, caller.user.aggregate_id, caller.user.email)) {
            return std::move(*locked);
        }
        // take_export_lock refused. An invoice already IN_EXPORT gets its own 409 code, and any
        // other status gets the generic wrong-status refusal.
        if (found.status == InvoiceStatus::in_export) {
            throw ApiError(409, "INVOICE_ALREADY_IN_EXPORT", "Invoice is already being exported.");
        }
        throw lifecycle::wrong_status(found);
    });
    std::string reason;
    bool envelope = false;
    // Writing the ESLOG here only checks that the confirmed details can be exported before any
    // address is handed out. A DocumentError becomes the failure reason.
    try {
        r.context.db.read([&](Connection& c) {
            documents::write_eslog(r.eslog_of(c, invoice));
            envelope = r.flow_of(c, invoice.business_unit_id).envelope;
        });
    } catch (const documents::DocumentError& error) {
        reason = error.what();
    }
    if (!reason.empty()) {
        // The lock was taken in a write that has already committed, so a failed check needs a new
        // transaction to record EXPORT_ERROR. The invoice is read again and moved only if it is
        // still IN_EXPORT.
        if (put_in_export) {
            r.context.db.write([&](Connection& c) {
                auto current = invoices::find(c, id);
                if (current && current->status == InvoiceStatus::in_export) {
                    lifecycle::move(c, *current, InvoiceStatus::export_error, caller.user.email,
                                    {{"reason", reason}});
                }
            });
        }
        throw ApiError(400, "EXPORT_FAILED", reason);
    }
    // The addresses are signed and expire. The envelope address is added only when the unit's
    // export configuration asks for an envelope.
    ExportData data{r.address(invoice, "xml"), r.address(invoice, "original"),
                    documents::safe_file_name(invoice.original_file_name), std::nullopt};
    if (envelope) {
        data.envelope_address = r.address(invoice, "envelope");
    }
    return data;
}

void ReceivedInvoiceService::set_status(const Caller& caller, const std::string& id,
                                        InvoiceStatus status) {
    Road& r = *road_;
    require_role(caller, Role::bu_user);
    // Only the two outcomes of an export may be reported. Whether the invoice may reach that
    // status from its current one is left to lifecycle::move.
    if (status != InvoiceStatus::exported && status != InvoiceStatus::export_error) {
        throw validation_error("status", "status is EXPORTED or EXPORT_ERROR.");
    }
    r.context.db.write([&](Connection& c) {
        auto invoice = r.visible(c, caller, id);
        lifecycle::move(c, invoice, status, caller.user.email);
    });
}

ServedFile ReceivedInvoiceService::file(const std::string& id, const std::string& kind,
                                        const std::string& expires, const std::string& signature) {
    Road& r = *road_;
    // No caller is involved, so the signature is the only gate. It is checked against the tenant,
    // id, kind and expiry at the current second. A missing invoice gets the same 403 as a bad
    // signature.
    const auto invoice = r.context.db.read([&](Connection& c) { return invoices::find(c, id); });
    if (!invoice ||
        !r.signer.valid(invoice->tenant_id, id, kind, expires, signature, clock::now_s())) {
        throw ApiError(403, "INVALID_FILE_ADDRESS",
                       "The file address is not valid or has expired.");
    }
    // base_name strips a trailing .pdf in any case, so scan.PDF is served as scan.pdf and its XML
    // as scan.xml.
    const std::string base =
        Road::base_name(documents::safe_file_name(invoice->original_file_name));
    if (kind == "file" && invoice->file_key) {
        return {r.files.get(*invoice->file_key), "application/pdf", base + ".pdf"};
    }
    if (kind == "adjusted_file" && invoice->adjusted_file_key) {
        return {r.files.get(*invoice->adjusted_file_key), "application/pdf", base + ".pdf"};
    }
    if (kind == "original") {
        return {r.document_pdf(*invoice), "application/pdf", base + ".pdf"};
    }
    // The XML and the envelope are not stored; both are rebuilt from the confirmed details on
    // every request.
    if (kind == "xml" || kind == "envelope") {
        return r.context.db.read([&](Connection& c) {
            try {
                const auto eslog = r.eslog_of(c, *invoice);
                if (kind == "xml") {
                    return ServedFile{documents::write_eslog(eslog), "application/xml",
                                      base + ".xml"};
                }
                // The ESLOG is written first so that invalid details raise a DocumentError before
                // the envelope is built. The envelope is stamped with the invoice's last update
                // time.
                documents::write_eslog(eslog);
                return ServedFile{documents::write_envelope(eslog, {base + ".xml", base + ".pdf"},
                                                            invoice->updated_at),
                                  "application/xml", base + "_ENVELOPE.xml"};
            } catch (const documents::DocumentError& error) {
                throw ApiError(400, "EXPORT_FAILED", error.what());
            }
        });
    }
    // An unknown kind ends here as not found, and so do file and adjusted_file when their key is
    // unset.
    throw not_found("File");
}

} // namespace korvel::service
