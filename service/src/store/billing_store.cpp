/*
 * Lists a tenant's received invoices that have a stored file, in seq order, with the page count
 * recorded for each.
 */
#include "store/billing_store.h"

namespace korvel::store::billing_store {

std::vector<BilledDocument> documents_of(Connection& c, const std::string& tenant_id) {
    std::vector<BilledDocument> documents;
    // The LEFT JOIN keeps documents that have no usage row, and COALESCE counts each of them as
    // one page.
    auto rows = c.query("SELECT r.created_at, COALESCE(u.pages, 1) FROM received_invoices r "
                        "LEFT JOIN document_usage u ON u.document_id = r.aggregate_id "
                        "WHERE r.tenant_id = ? AND r.file_key IS NOT NULL ORDER BY r.seq",
                        tenant_id);
    while (rows.step()) {
        documents.push_back({rows.text(0), static_cast<int>(rows.integer(1))});
    }
    return documents;
}

} // namespace korvel::store::billing_store
