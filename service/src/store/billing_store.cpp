#include "store/billing_store.h"

namespace korvel::store::billing_store {

std::vector<BilledDocument> documents_of(Connection& c, const std::string& tenant_id) {
    std::vector<BilledDocument> documents;
    auto rows = c.query("SELECT created_at, file_key FROM received_invoices "
                        "WHERE tenant_id = ? AND file_key IS NOT NULL ORDER BY seq",
                        tenant_id);
    while (rows.step()) {
        documents.push_back({rows.text(0), rows.text(1)});
    }
    return documents;
}

} // namespace korvel::store::billing_store
