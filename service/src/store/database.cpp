#include "store/database.h"

#include "core/clock.h"
#include "core/log.h"
#include "store/migrations.h"

#include <sqlite3.h>

namespace korvel::store {

namespace {
[[noreturn]] void fail(sqlite3* db, int code) {
    throw DbError(sqlite3_extended_errcode(db),
                  std::string(sqlite3_errstr(code)) + ": " + sqlite3_errmsg(db));
}
} // namespace

Statement::~Statement() {
    if (statement_) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
}

void Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
}

void Statement::bind(int index, const std::string& value) {
    sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
}

void Statement::bind(int index, std::nullptr_t) {
    sqlite3_bind_null(statement_, index);
}

void Statement::bind(int index, const std::optional<std::string>& value) {
    if (value) {
        bind(index, *value);
    } else {
        bind(index, nullptr);
    }
}

bool Statement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    fail(db_, code);
}

void Statement::run() {
    while (step()) {
    }
}

std::string Statement::text(int column) const {
    const auto* data = sqlite3_column_text(statement_, column);
    return data ? std::string(reinterpret_cast<const char*>(data),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
}

std::optional<std::string> Statement::optional_text(int column) const {
    if (is_null(column)) {
        return std::nullopt;
    }
    return text(column);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

bool Statement::is_null(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Connection::~Connection() {
    for (auto& [sql, statement] : cache_) {
        sqlite3_finalize(statement);
    }
}

Statement Connection::prepare(const char* sql) {
    auto found = cache_.find(sql);
    if (found == cache_.end()) {
        sqlite3_stmt* statement = nullptr;
        const int code =
            sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (code != SQLITE_OK) {
            fail(db_, code);
        }
        found = cache_.emplace(sql, statement).first;
    }
    return Statement(db_, found->second);
}

void Connection::execute_script(const char* sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errstr(code);
        sqlite3_free(message);
        throw DbError(sqlite3_extended_errcode(db_), text);
    }
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(db_);
}

Database::Database(const std::string& path) {
    const int code =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close(db_);
        throw DbError(code, "cannot open database " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    connection_ = std::make_unique<Connection>(db_);
    // WAL with a full sync: a commit is on disk before the answer leaves, so neither kill -9
    // nor a power cut loses a write the client was told about.
    if (path != ":memory:") {
        connection_->execute_script("PRAGMA journal_mode=WAL");
    }
    connection_->execute_script("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; "
                                "PRAGMA busy_timeout=5000");
    migrate();
}

Database::~Database() {
    connection_.reset();
    sqlite3_close(db_);
}

int Database::schema_version() {
    return read([](Connection& c) {
        auto row = c.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        row.step();
        return static_cast<int>(row.integer(0));
    });
}

void Database::migrate() {
    connection_->execute_script(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
        "name TEXT NOT NULL, applied_at TEXT NOT NULL)");
    const int current = schema_version();
    for (const auto& migration : migrations()) {
        if (migration.version <= current) {
            continue;
        }
        write([&](Connection& c) {
            c.execute_script(migration.sql);
            c.execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
                      migration.version, std::string(migration.name),
                      clock::iso8601(clock::now_ms()));
        });
        log::info("Database migrated", {{"version", migration.version}, {"name", migration.name}});
    }
}

} // namespace korvel::store
