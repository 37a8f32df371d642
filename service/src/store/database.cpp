#include "store/database.h"

#include "core/clock.h"
#include "core/log.h"
#include "store/migrations.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <signal.h>
#include <unistd.h>

namespace korvel::store {

namespace {
[[noreturn]] void fail(sqlite3* db, int code) {
    throw DbError(sqlite3_extended_errcode(db),
                  std::string(sqlite3_errstr(code)) + ": " + sqlite3_errmsg(db));
}

constexpr std::string_view throwAwayPrefix = "korvel-db.";

/** Whether a process of that number still runs (or runs as another user). */
bool process_lives(long pid) {
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

/**
 * Throw-away databases are named after their process, so one that was killed before it could
 * remove its folder is removed by the next one: test runs would otherwise fill the memory disk.
 */
void remove_orphaned_throw_away_databases(const std::filesystem::path& base) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(throwAwayPrefix))
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + throwAwayPrefix.size(), &end, 10);
        if (end == name.c_str() + throwAwayPrefix.size() || *end != '.' || process_lives(pid))
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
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
    sqlite3_close(db_);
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

Database::Database(const std::string& path) : path_(path) {
    // SQLite counts its memory under one lock of the process, which every statement of every
    // thread takes on each allocation; nothing here reads the counts. It can only be turned off
    // before SQLite starts, so a later database leaves it as the first set it.
    static const int counting_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)counting_off;
    if (path == ":memory:") {
        const auto base = std::filesystem::exists("/dev/shm")
                              ? std::filesystem::path("/dev/shm")
                              : std::filesystem::temp_directory_path();
        remove_orphaned_throw_away_databases(base);
        std::string folder =
            (base / (std::string(throwAwayPrefix) + std::to_string(getpid()) + ".XXXXXX")).string();
        if (!mkdtemp(folder.data())) {
            throw DbError(SQLITE_CANTOPEN, "cannot create a temporary database folder");
        }
        temporary_folder_ = folder;
        path_ = folder + "/korvel.sqlite";
        durable_ = false;
    }
    auto first = open_connection();
    // WAL lets readers work beside the one writer; the mode is kept in the file.
    first->execute_script("PRAGMA journal_mode=WAL");
    give_back(std::move(first));
    migrate();
}

Database::~Database() {
    idle_.clear();
    if (!temporary_folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary_folder_, ignored);
    }
}

std::unique_ptr<Connection> Database::open_connection() {
    sqlite3* db = nullptr;
    const int code =
        sqlite3_open_v2(path_.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        sqlite3_close(db);
        throw DbError(code, "cannot open database " + path_ + ": " + message);
    }
    sqlite3_extended_result_codes(db, 1);
    auto connection = std::make_unique<Connection>(db);
    // A full sync: a commit is on disk before the answer leaves, so neither kill -9 nor a power cut
    // loses a write the client was told about. The throw-away database of the tests skips it.
    connection->execute_script(durable_ ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    connection->execute_script("PRAGMA foreign_keys=ON; PRAGMA busy_timeout=5000");
    return connection;
}

std::unique_ptr<Connection> Database::take() {
    {
        std::lock_guard lock(pool_mutex_);
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
    }
    return open_connection();
}

void Database::give_back(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(pool_mutex_);
    idle_.push_back(std::move(connection));
}

Database::Active& Database::active_on_this_thread() {
    // Per thread and database, so two databases in one process (the tests) stay apart.
    thread_local std::unordered_map<const Database*, Active> active;
    return active[this];
}

Database::Lease::Lease(Database& db, Kind kind) : connection(nullptr), db_(db), kind_(kind) {
    if (kind == Kind::write) {
        write_lock_ = std::unique_lock(db.write_mutex_);
    }
    auto taken = db.take();
    try {
        taken->execute(kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN");
    } catch (...) {
        db.give_back(std::move(taken));
        throw;
    }
    connection = taken.release();
    db.active_on_this_thread() = {connection, kind};
}

void Database::Lease::commit() {
    connection->execute("COMMIT");
    open_ = false;
}

void Database::Lease::roll_back() {
    if (open_) {
        try {
            connection->execute("ROLLBACK");
        } catch (const DbError&) {
            // SQLite already rolled back (e.g. after an I/O error); nothing is left open.
        }
        open_ = false;
    }
}

Database::Lease::~Lease() {
    roll_back();
    db_.active_on_this_thread() = {};
    db_.give_back(std::unique_ptr<Connection>(connection));
}

int Database::schema_version() {
    return read([](Connection& c) {
        auto row = c.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        row.step();
        return static_cast<int>(row.integer(0));
    });
}

void Database::migrate() {
    write([](Connection& c) {
        c.execute_script("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY "
                         "KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
    });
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
