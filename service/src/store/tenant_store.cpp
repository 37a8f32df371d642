/*
 * Maps Tenant records to the tenants table, and keeps the identity_providers table, which links an
 * e-mail domain to a provider name and a tenant. JSON fields pass through to_column on the way in
 * and from_column on the way out. list pages by the table's seq column rather than by id.
 */
#include "store/tenant_store.h"

#include "store/json_column.h"

namespace korvel::store::tenant_store {

namespace {
// This order fixes both the indexes read_row reads and the order in which insert binds its
// nineteen values, so all three must change together.
constexpr const char* columns =
    "aggregate_id, name, language, integration_type, import_configuration, import_secret, "
    "export_configuration, processing_configuration, setup_completed, reject_incomplete_documents, "
    "auto_confirm_eslog_invoices, notification_configuration, developer_mode, profile, vat_id, "
    "active, "
    "owner_email, created_at, updated_at";

// import_secret and vat_id stay nullopt when their column is NULL, and NULL JSON columns go
// through from_column.
Tenant read_row(const Statement& row) {
    Tenant t;
    t.aggregate_id = row.text(0);
    t.name = row.text(1);
    t.language = row.text(2);
    t.integration_type = row.text(3);
    t.import_configuration = from_column(row.optional_text(4));
    t.import_secret = row.optional_text(5);
    t.export_configuration = from_column(row.optional_text(6));
    t.processing_configuration = from_column(row.optional_text(7));
    t.setup_completed = row.boolean(8);
    t.reject_incomplete_documents = row.boolean(9);
    t.auto_confirm_eslog_invoices = row.boolean(10);
    t.notification_configuration = from_column(row.optional_text(11));
    t.developer_mode = row.boolean(12);
    t.profile = from_column(row.optional_text(13));
    t.vat_id = row.optional_text(14);
    t.active = row.boolean(15);
    t.owner_email = row.text(16);
    t.created_at = row.text(17);
    t.updated_at = row.text(18);
    return t;
}
} // namespace

std::optional<Tenant> find(Connection& c, const std::string& id) {
    // Built once, on the first call, because the column list is joined in at run time; later calls
    // reuse the same text.
    static const std::string sql =
        std::string("SELECT ") + columns + " FROM tenants WHERE aggregate_id = ?";
    auto row = c.query(sql.c_str(), id);
    if (!row.step()) {
        return std::nullopt;
    }
    return read_row(row);
}

// A missing tenant and an inactive one both give false, because the column is read only after
// step() has found a row.
bool is_active(Connection& c, const std::string& id) {
    auto row = c.query("SELECT active FROM tenants WHERE aggregate_id = ?", id);
    return row.step() && row.boolean(0);
}

// Without a page, every tenant comes back in seq order. With a page, results start after the row
// whose aggregate_id is start_key, and an unknown key falls back to seq 0, which is the start. For
// example, a start_key with seq 7 and limit 20 returns tenants from seq 8 onward, at most 20 of
// them.
std::vector<Tenant> list(Connection& c, const std::optional<Page>& page) {
    static const std::string all = std::string("SELECT ") + columns + " FROM tenants ORDER BY seq";
    static const std::string paged =
        std::string("SELECT ") + columns +
        " FROM tenants WHERE seq > COALESCE((SELECT seq FROM tenants WHERE aggregate_id = ?), 0) "
        "ORDER BY seq LIMIT ?";
    std::vector<Tenant> tenants;
    auto rows = page ? c.query(paged.c_str(), page->start_key, page->limit) : c.query(all.c_str());
    while (rows.step()) {
        tenants.push_back(read_row(rows));
    }
    return tenants;
}

void insert(Connection& c, const Tenant& t) {
    static const std::string sql =
        std::string("INSERT INTO tenants (") + columns +
        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    c.execute(sql.c_str(), t.aggregate_id, t.name, t.language, t.integration_type,
              to_column(t.import_configuration), t.import_secret, to_column(t.export_configuration),
              to_column(t.processing_configuration), t.setup_completed,
              t.reject_incomplete_documents, t.auto_confirm_eslog_invoices,
              to_column(t.notification_configuration), t.developer_mode, to_column(t.profile),
              t.vat_id, t.active, t.owner_email, t.created_at, t.updated_at);
}

// Writes every mutable column, but owner_email and created_at keep their inserted values; an
// unknown aggregate_id changes no row.
void update(Connection& c, const Tenant& t) {
    c.execute(
        "UPDATE tenants SET name = ?, language = ?, integration_type = ?, import_configuration = "
        "?, "
        "import_secret = ?, export_configuration = ?, processing_configuration = ?, "
        "setup_completed = ?, reject_incomplete_documents = ?, auto_confirm_eslog_invoices = ?, "
        "notification_configuration = ?, developer_mode = ?, profile = ?, vat_id = ?, active = ?, "
        "updated_at = ? WHERE aggregate_id = ?",
        t.name, t.language, t.integration_type, to_column(t.import_configuration), t.import_secret,
        to_column(t.export_configuration), to_column(t.processing_configuration), t.setup_completed,
        t.reject_incomplete_documents, t.auto_confirm_eslog_invoices,
        to_column(t.notification_configuration), t.developer_mode, to_column(t.profile), t.vat_id,
        t.active, t.updated_at, t.aggregate_id);
}

// True only when a row was deleted, judged from the connection's change count right after the
// DELETE.
bool remove(Connection& c, const std::string& id) {
    c.execute("DELETE FROM tenants WHERE aggregate_id = ?", id);
    return c.changes() > 0;
}

void add_identity_provider(Connection& c, const std::string& email_domain, const std::string& name,
                           const std::string& tenant_id) {
    c.execute("INSERT INTO identity_providers (email_domain, name, tenant_id) VALUES (?, ?, ?)",
              email_domain, name, tenant_id);
}

std::optional<std::string> provider_for_domain(Connection& c, const std::string& email_domain) {
    auto row = c.query("SELECT name FROM identity_providers WHERE email_domain = ?", email_domain);
    if (!row.step()) {
        return std::nullopt;
    }
    return row.text(0);
}

// One provider name can map to several tenants. DISTINCT merges repeated rows for the same tenant,
// and the order of the result is not fixed.
std::vector<std::string> tenants_of_provider(Connection& c, const std::string& name) {
    std::vector<std::string> ids;
    auto rows = c.query("SELECT DISTINCT tenant_id FROM identity_providers WHERE name = ?", name);
    while (rows.step()) {
        ids.push_back(rows.text(0));
    }
    return ids;
}

} // namespace korvel::store::tenant_store
