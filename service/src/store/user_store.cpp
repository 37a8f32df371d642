/*
 * Maps User records to the users table. The role is stored as its kRoleText text, the status as an
 * upper-case name, and the authorized unit ids as a JSON array. Every read shares one column list
 * and read_row, whose indexes follow that list; insert binds its values in the same order. update
 * leaves tenant, name, email and created_at as they were inserted.
 */
#include "store/user_store.h"

#include <nlohmann/json.hpp>

namespace korvel::store::user_store {

using nlohmann::json;

namespace {
#define KORVEL_USER_COLUMNS                                                                        \
    "aggregate_id, tenant_id, name, email, role, authorized_business_unit_ids, active, locale, "   \
    "password_hash, account_status, password_set_at, created_at, updated_at"

// Any status other than these two is written as CONFIRMED, and status_of reads any unknown text
// back as confirmed, so all three values survive a round trip.
const char* status_text(AccountStatus status) {
    switch (status) {
    case AccountStatus::unconfirmed:
        return "UNCONFIRMED";
    case AccountStatus::force_change_password:
        return "FORCE_CHANGE_PASSWORD";
    default:
        return "CONFIRMED";
    }
}

AccountStatus status_of(const std::string& text) {
    if (text == "UNCONFIRMED") {
        return AccountStatus::unconfirmed;
    }
    return text == "FORCE_CHANGE_PASSWORD" ? AccountStatus::force_change_password
                                           : AccountStatus::confirmed;
}

User read_row(const Statement& row) {
    User u;
    u.aggregate_id = row.text(0);
    u.tenant_id = row.text(1);
    u.name = row.text(2);
    u.email = row.text(3);
    u.role = kRoleText.stored(row.text(4));
    // The column must parse as a JSON array of strings; otherwise nlohmann throws while reading
    // the row.
    u.authorized_business_unit_ids = json::parse(row.text(5)).get<std::vector<std::string>>();
    u.active = row.boolean(6);
    u.locale = row.text(7);
    u.password_hash = row.text(8);
    u.account_status = status_of(row.text(9));
    u.password_set_at = row.integer(10);
    u.created_at = row.text(11);
    u.updated_at = row.text(12);
    return u;
}

std::optional<User> first(Statement rows) {
    if (!rows.step()) {
        return std::nullopt;
    }
    return read_row(rows);
}
} // namespace

std::optional<User> find(Connection& c, const std::string& id) {
    return first(c.query("SELECT " KORVEL_USER_COLUMNS " FROM users WHERE aggregate_id = ?", id));
}

// ?1 binds the one login to both tests. ORDER BY name = ?1 DESC ranks a name match ahead of a
// match by email only, so if one user's name equals another user's email, the user with that name
// is returned.
std::optional<User> find_by_login(Connection& c, const std::string& login) {
    return first(c.query("SELECT " KORVEL_USER_COLUMNS " FROM users WHERE name = ?1 OR email = ?1 "
                         "ORDER BY name = ?1 DESC LIMIT 1",
                         login));
}

// Without a page, the key is null, so the subquery falls back to 0 and every row qualifies, and
// LIMIT -1 means no limit in SQLite. With a page, rows start after the seq of the row whose id is
// start_key.
std::vector<User> list(Connection& c, const std::string& tenant_id,
                       const std::optional<Page>& page) {
    std::vector<User> users;
    auto rows = c.query("SELECT " KORVEL_USER_COLUMNS " FROM users WHERE tenant_id = ?1 "
                        "AND seq > COALESCE((SELECT seq FROM users WHERE aggregate_id = ?2), 0) "
                        "ORDER BY seq LIMIT ?3",
                        tenant_id, page ? page->start_key : std::nullopt, page ? page->limit : -1);
    while (rows.step()) {
        users.push_back(read_row(rows));
    }
    return users;
}

void insert(Connection& c, const User& u) {
    c.execute("INSERT INTO users (" KORVEL_USER_COLUMNS
              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              u.aggregate_id, u.tenant_id, u.name, u.email, std::string(kRoleText.text(u.role)),
              json(u.authorized_business_unit_ids).dump(), u.active, u.locale, u.password_hash,
              std::string(status_text(u.account_status)), u.password_set_at, u.created_at,
              u.updated_at);
}

void update(Connection& c, const User& u) {
    c.execute(
        "UPDATE users SET role = ?, authorized_business_unit_ids = ?, active = ?, locale = ?, "
        "password_hash = ?, account_status = ?, password_set_at = ?, updated_at = ? "
        "WHERE aggregate_id = ?",
        std::string(kRoleText.text(u.role)), json(u.authorized_business_unit_ids).dump(), u.active,
        u.locale, u.password_hash, std::string(status_text(u.account_status)), u.password_set_at,
        u.updated_at, u.aggregate_id);
}

bool remove(Connection& c, const std::string& id) {
    c.execute("DELETE FROM users WHERE aggregate_id = ?", id);
    return c.changes() > 0;
}

// Matches roles by their stored text, so these literals must equal kRoleText's text for those two
// roles. COUNT always yields one row, so step() is not checked.
int other_active_administrators(Connection& c, const std::string& tenant_id,
                                const std::string& except_id) {
    auto row = c.query("SELECT COUNT(*) FROM users WHERE tenant_id = ? AND aggregate_id <> ? "
                       "AND active AND role IN ('TENANT_ADMIN', 'ADMIN')",
                       tenant_id, except_id);
    row.step();
    return static_cast<int>(row.integer(0));
}

} // namespace korvel::store::user_store
