#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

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

// One open SQLite connection with its cache of prepared statements. A connection serves one
// transaction at a time; the Database hands it out and takes it back.
class Connection {
public:
    explicit Connection(sqlite3* db) : db_(db) {}
    ~Connection();
    Connection(const Connection&) = delete;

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

// A small pool of connections to one database file in WAL mode. Reads run on a connection of their
// own and never wait for a writer; writes queue on one lock in the process, so they do not spin in
// SQLite's busy handler, and should stay short. A read or write started inside another on the same
// thread joins the outer transaction.
class Database {
public:
    // `path` ":memory:" gives a private database in a temporary folder that is removed on close,
    // so tests run the same code as the data folder, pool and WAL included.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;

    template <class F> auto write(F&& work) { return transaction(Kind::write, work); }
    template <class F> auto read(F&& work) { return transaction(Kind::read, work); }

    int schema_version();

private:
    enum class Kind { read, write };

    // The connection of the transaction this thread is in, if any.
    struct Active {
        Connection* connection = nullptr;
        Kind kind = Kind::read;
    };

    template <class F> auto transaction(Kind kind, F& work) {
        Active& active = active_on_this_thread();
        if (active.connection) {
            if (kind == Kind::write && active.kind == Kind::read) {
                throw std::logic_error("a write cannot run inside a read transaction");
            }
            return work(*active.connection);
        }
        Lease lease(*this, kind);
        try {
            if constexpr (std::is_void_v<decltype(work(*lease.connection))>) {
                work(*lease.connection);
                lease.commit();
            } else {
                auto result = work(*lease.connection);
                lease.commit();
                return result;
            }
        } catch (...) {
            lease.roll_back();
            throw;
        }
    }

    // A connection taken from the pool for one transaction, begun on construction.
    class Lease {
    public:
        Lease(Database& db, Kind kind);
        ~Lease();
        void commit();
        void roll_back();

        Connection* connection;

    private:
        Database& db_;
        Kind kind_;
        std::unique_lock<std::mutex> write_lock_;
        bool open_ = true;
    };

    Active& active_on_this_thread();
    std::unique_ptr<Connection> open_connection();
    std::unique_ptr<Connection> take();
    void give_back(std::unique_ptr<Connection> connection);
    void migrate();

    std::string path_;
    std::string temporary_folder_;
    bool durable_ = true;
    std::mutex pool_mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::mutex write_mutex_;
};

} // namespace korvel::store
