#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace korvel::store {

class DbError : public std::runtime_error {
public:
    DbError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    // The extended SQLite result code, e.g. SQLITE_CONSTRAINT_UNIQUE.
    int code;
};

// One prepared statement, reset and unbound when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    Statement(Statement&& other) noexcept : db_(other.db_), statement_(other.statement_) {
        other.statement_ = nullptr;
    }
    Statement(const Statement&) = delete;
    ~Statement();

    void bind(int index, std::int64_t value);
    void bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }
    void bind(int index, bool value) { bind(index, static_cast<std::int64_t>(value)); }
    void bind(int index, const std::string& value);
    void bind(int index, const char* value) { bind(index, std::string(value)); }
    void bind(int index, std::nullptr_t);
    void bind(int index, const std::optional<std::string>& value);

    // True while there is a row to read.
    bool step();
    void run();

    std::string text(int column) const;
    std::optional<std::string> optional_text(int column) const;
    std::int64_t integer(int column) const;
    bool boolean(int column) const { return integer(column) != 0; }
    bool is_null(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_;
};

// Access to the open database; only handed out while the database lock is held.
class Connection {
public:
    explicit Connection(sqlite3* db) : db_(db) {}
    ~Connection();

    template <class... Args> Statement query(const char* sql, const Args&... args) {
        Statement statement = prepare(sql);
        int index = 0;
        (statement.bind(++index, args), ...);
        return statement;
    }
    template <class... Args> void execute(const char* sql, const Args&... args) {
        query(sql, args...).run();
    }
    void execute_script(const char* sql);
    std::int64_t changes() const;

private:
    Statement prepare(const char* sql);

    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// One connection behind a lock: SQLite serialises writers anyway, and one connection keeps the
// in-memory database of the tests and the file database on the same code path.
class Database {
public:
    // `path` ":memory:" gives a private in-memory database.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;

    template <class F> auto write(F&& work) { return transaction("BEGIN IMMEDIATE", work); }
    template <class F> auto read(F&& work) { return transaction("BEGIN", work); }

    int schema_version();

private:
    template <class F> auto transaction(const char* begin, F& work) {
        std::lock_guard lock(mutex_);
        connection_->execute_script(begin);
        try {
            if constexpr (std::is_void_v<decltype(work(*connection_))>) {
                work(*connection_);
                connection_->execute_script("COMMIT");
            } else {
                auto result = work(*connection_);
                connection_->execute_script("COMMIT");
                return result;
            }
        } catch (...) {
            connection_->execute_script("ROLLBACK");
            throw;
        }
    }
    void migrate();

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Connection> connection_;
};

} // namespace korvel::store
