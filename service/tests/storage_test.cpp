/*
 * Tests the Database wrapper's transaction rules on SQLite and its migrations of older files.
 * StorageTest gives each test a file database in its own folder with an empty notes table. Its
 * count() reads the row count in a read of its own, so tests can see which writes are visible from
 * other threads. The TemporaryDatabase tests open ":memory:" and expect one shared file behind
 * every pooled connection, in a folder that is gone once the Database closes, and a sweep of
 * folders named for ended processes. The Migrations tests build a file as an earlier release left
 * it with released_database, open it with Database and read the old rows back through the stores.
 */
#include "store/database.h"
#include "store/migrations.h"
#include "store/received_invoice_store.h"
#include "store/user_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using korvel::store::Connection;
using korvel::store::Database;

namespace {

// A database file in a fresh folder, so a second Database can open the same file.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test name, so parallel test processes and
        // the tests of one run never share a file; whatever an earlier crashed run of the same
        // test left is removed first.
        folder_ = std::filesystem::temp_directory_path() /
                  ("korvel-storage-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        db_ = std::make_unique<Database>((folder_ / "korvel.sqlite").string());
        // Every test starts with an empty notes table, which the expected counts below rely on.
        db_->write([](Connection& c) { c.execute_script("CREATE TABLE notes (text TEXT)"); });
    }
    void TearDown() override {
        // The Database is destroyed before its folder is removed, so its connections are closed
        // before their file is deleted.
        db_.reset();
        std::filesystem::remove_all(folder_);
    }

    // Runs in a read of its own; from another thread it should show only committed rows, and
    // called inside a write the nested test expects it to see that write's rows.
    int count() {
        return db_->read([](Connection& c) {
            auto row = c.query("SELECT COUNT(*) FROM notes");
            // COUNT(*) always yields exactly one row, so a single step is enough.
            row.step();
            return static_cast<int>(row.integer(0));
        });
    }

    std::filesystem::path folder_;
    std::unique_ptr<Database> db_;
};

TEST_F(StorageTest, ReadsDoNotWaitForAnOpenWrite) {
    // Two one-shot handshakes: inside_write tells the test the row is inserted but not committed,
    // and finish_write lets the writer commit.
    std::promise<void> inside_write, finish_write;
    auto writer = std::async(std::launch::async, [&] {
        db_->write([&](Connection& c) {
            c.execute("INSERT INTO notes (text) VALUES (?)", "uncommitted");
            inside_write.set_value();
            finish_write.get_future().wait();
        });
    });
    inside_write.get_future().wait();
    // The writer holds its transaction until told; a read that waited for it would hang here.
    auto reader = std::async(std::launch::async, [&] { return count(); });
    // A bounded wait instead of get(), so a read that blocks on the writer fails the test after 10
    // seconds instead of hanging it; the writer is released before the assertion, so writer.get()
    // returns in either case.
    const auto state = reader.wait_for(std::chrono::seconds(10));
    finish_write.set_value();
    writer.get();
    ASSERT_EQ(state, std::future_status::ready);
    // Zero means the reader saw the state from before the insert, not the open transaction.
    EXPECT_EQ(reader.get(), 0) << "a read saw a write that was not committed";
    // After the writer commits, its one row is visible.
    EXPECT_EQ(count(), 1);
}

TEST_F(StorageTest, WritesFromManyThreadsAllCommit) {
    std::vector<std::thread> threads;
    // 8 threads of 25 inserts each, every insert its own write transaction, must total 200 rows; a
    // lost or failed write shows as a lower count.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                db_->write([&](Connection& c) {
                    c.execute("INSERT INTO notes (text) VALUES (?)", std::to_string(i));
                });
                // Reads interleave with other threads' writes; at least the row this thread just
                // committed must be visible.
                EXPECT_GE(count(), 1);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(count(), 200);
}

TEST_F(StorageTest, NestedWorkJoinsTheOuterTransaction) {
    // The callback's std::runtime_error has to come out of write() as the same type for
    // EXPECT_THROW to pass.
    EXPECT_THROW(db_->write([&](Connection& c) {
        c.execute("INSERT INTO notes (text) VALUES (?)", "outer");
        // The inner read sees the outer transaction's own row ...
        EXPECT_EQ(count(), 1);
        db_->write([](Connection& inner) {
            inner.execute("INSERT INTO notes (text) VALUES (?)", "inner");
        });
        // ... and a failure rolls back both.
        throw std::runtime_error("give up");
    }),
                 std::runtime_error);
    // Zero rather than one: had the inner write committed on its own, the 'inner' row would
    // remain.
    EXPECT_EQ(count(), 0);
    // A write started inside a read is refused with std::logic_error instead of joining it, and
    // the zero count afterwards shows no row was left.
    EXPECT_THROW(db_->read([&](Connection&) {
        db_->write([](Connection& c) { c.execute("INSERT INTO notes (text) VALUES ('x')"); });
    }),
                 std::logic_error);
    EXPECT_EQ(count(), 0);
}

TEST_F(StorageTest, AFailedStatementLeavesTheConnectionUsable) {
    // The statement names a table that does not exist; the failure must surface as
    // korvel::store::DbError.
    EXPECT_THROW(db_->write([](Connection& c) { c.execute("INSERT INTO missing VALUES (1)"); }),
                 korvel::store::DbError);
    // Passes only if the failed write left its pooled connection with no open transaction that
    // would block or undo this one.
    db_->write([](Connection& c) { c.execute("INSERT INTO notes (text) VALUES ('after')"); });
    EXPECT_EQ(count(), 1);
}

TEST(TemporaryDatabase, IsSharedByItsConnectionsAndRemovedOnClose) {
    std::filesystem::path file;
    {
        // The test expects ":memory:" here to be one database shared by every connection of the
        // pool, with a file behind it, and not a private memory database per connection.
        Database db(":memory:");
        db.write([](Connection& c) { c.execute_script("CREATE TABLE t (x INTEGER)"); });
        // Another thread takes another connection of the pool and must see the same data.
        std::async(std::launch::async, [&] {
            db.write([](Connection& c) { c.execute("INSERT INTO t (x) VALUES (1)"); });
        }).get();
        file = db.read([](Connection& c) {
            auto row = c.query("SELECT file FROM pragma_database_list WHERE name = 'main'");
            row.step();
            return row.text(0);
        });
        const int rows = db.read([](Connection& c) {
            auto row = c.query("SELECT COUNT(*) FROM t");
            row.step();
            return static_cast<int>(row.integer(0));
        });
        EXPECT_EQ(rows, 1);
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    // After db is destroyed at the closing brace, the whole folder that held the file must be
    // gone, not just the file.
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST(TemporaryDatabase, RemovesTheFoldersOfKilledProcessesAndNoOtherOnes) {
    // /dev/shm when it exists, else the system temp folder; the test expects the Database to sweep
    // this same place.
    const auto base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                          : std::filesystem::temp_directory_path();
    // The number of a process that has ended: a child that exits at once.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    // Once waitpid has reaped the child, its pid belongs to an ended process, so the folder named
    // with it counts as orphaned.
    waitpid(child, nullptr, 0);
    // The suffix with this process's pid keeps these folders apart from those of other test runs.
    const std::string suffix = ".storage-test-" + std::to_string(getpid());
    const auto orphaned = base / ("korvel-db." + std::to_string(child) + suffix);
    const auto living = base / ("korvel-db." + std::to_string(getpid()) + suffix);
    const auto unnamed = base / ("korvel-db.no-number" + suffix);
    // Three folders: one named with the ended child's pid, one with this live process's pid and
    // one with no number after "korvel-db."; only the first may be removed.
    for (const auto& folder : {orphaned, living, unnamed}) {
        std::filesystem::create_directories(folder);
    }
    { Database db(":memory:"); }
    EXPECT_FALSE(std::filesystem::exists(orphaned));
    EXPECT_TRUE(std::filesystem::exists(living));
    EXPECT_TRUE(std::filesystem::exists(unnamed));
    // The two folders the sweep must keep are removed by hand.
    std::filesystem::remove_all(living);
    std::filesystem::remove_all(unnamed);
}

} // namespace

namespace {

// A database file as the release with `released` migrations left it, with `data` run in it (its
// connection does not enforce references).
void released_database(const std::string& file, int released, const std::string& data) {
    // Opened through the plain C API instead of Connection, so no migration runs and nothing of
    // Database applies: the schema is exactly the first `released` migrations.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    auto run = [&](const std::string& sql) {
        // sqlite3_exec allocates the error text, so it is copied into message and freed with
        // sqlite3_free before the assertion.
        char* error = nullptr;
        const int code = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        ASSERT_EQ(code, SQLITE_OK) << message;
    };
    // The version table is made by hand, with the three columns the INSERT below fills: version,
    // name and applied time.
    run("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
        "applied_at TEXT NOT NULL)");
    // The break relies on migrations() listing versions in ascending order; the walk stops at the
    // first version above `released`.
    for (const auto& migration : korvel::store::migrations()) {
        if (migration.version > released) {
            break;
        }
        run(migration.sql);
        // The fixed applied_at stamp only fills the NOT NULL column.
        run("INSERT INTO schema_migrations VALUES (" + std::to_string(migration.version) + ", '" +
            migration.name + "', '2026-01-01T00:00:00Z')");
    }
    // The rows go in after the schema, as rows the old release would have written.
    run(data);
    sqlite3_close(raw);
}

} // namespace

TEST(Migrations, AnExistingDatabaseKeepsItsUsersThroughTheLaterMigrations) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("korvel-migrations-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "korvel.sqlite").string();
    // After 7 migrations the users table has the columns this INSERT names; opening it with
    // Database must apply every later migration and keep the row.
    released_database(
        file, 7,
        "INSERT INTO users (aggregate_id, tenant_id, name, email, role, "
        "authorized_business_unit_ids, password_hash, account_status, password_set_at, "
        "failed_sign_ins, locked_until, created_at, updated_at) VALUES ('u-1', 't-1', 'ana', "
        "'ana@example.com', 'BU_USER', '[\"*\"]', 'hash', 'CONFIRMED', 5, 2, 9, 'c', 'u')");

    {
        Database db(file);
        const auto user = db.read(
            [](Connection& c) { return korvel::store::user_store::find_by_login(c, "ana"); });
        ASSERT_TRUE(user.has_value());
        EXPECT_EQ(user->aggregate_id, "u-1");
        EXPECT_EQ(user->email, "ana@example.com");
        EXPECT_EQ(user->password_hash, "hash");
        EXPECT_EQ(user->password_set_at, 5);
        // The JSON text in authorized_business_unit_ids must come back as a one-element list
        // holding "*".
        EXPECT_EQ(user->authorized_business_unit_ids, std::vector<std::string>{"*"});
        const int version = db.read([](Connection& c) {
            auto row = c.query("SELECT MAX(version) FROM schema_migrations");
            row.step();
            return static_cast<int>(row.integer(0));
        });
        // The highest recorded version must equal the last migration's, so every later migration
        // ran and was recorded.
        EXPECT_EQ(version, korvel::store::migrations().back().version);
    }
    std::filesystem::remove_all(folder);
}

TEST(Migrations, InvoicesOfAnEarlierDatabaseKeepTheirContentsAndAreFoundByTheirLists) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("korvel-invoice-migration-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "korvel.sqlite").string();
    // The last schema before the invoice lists were split from their contents.
    released_database(
        file, 10,
        "INSERT INTO tenants (aggregate_id, name, language, integration_type, "
        "notification_configuration, created_at, updated_at) VALUES ('t-1', 'Office', 'sl', "
        "'ESLOG', '{}', 'c', 'u');"
        "INSERT INTO business_units (aggregate_id, tenant_id, name, integration_type, created_at, "
        "updated_at) VALUES ('b-1', 't-1', 'Unit', 'ESLOG', 'c', 'u');"
        "INSERT INTO received_invoices (aggregate_id, tenant_id, business_unit_id, status, "
        "version, original_file_name, original_key, original_media_type, file_key, source, "
        "received_details, text_blocks, details, supplier_name, supplier_vat_id, invoice_number, "
        "created_at, updated_at) VALUES "
        "('i-1', 't-1', 'b-1', 'CONFIRMED', 4, 'Račun 7.pdf', 'k1', 'application/pdf', 'f1', "
        "'{\"type\":\"UPLOAD\"}', '{\"fields\":[]}', '[{\"value\":\"Total\"}]', "
        "'{\"fields\":[{\"name\":\"supplier_name\"}]}', 'Tiskarna Novak', 'SI123', '77', "
        "'2026-01-02T00:00:00Z', '2026-01-03T00:00:00Z'),"
        "('i-2', 't-1', 'b-1', 'WAITING_REVIEW', 2, 'scan.pdf', 'k2', 'application/pdf', NULL, "
        "'{}', NULL, NULL, NULL, NULL, NULL, NULL, '2026-01-04T00:00:00Z', "
        "'2026-01-04T00:00:00Z');"
        "INSERT INTO received_invoice_events (event_id, entity_id, name, event_time, version, "
        "event_json) VALUES ('e-1', 'i-1', 'ReceivedInvoiceConfirmed', 't', 4, '{}')");

    {
        Database db(file);
        db.read([](Connection& c) {
            namespace invoices = korvel::store::received_invoice_store;
            // find must turn the stored JSON text back into JSON values and keep the plain columns
            // as they were.
            const auto confirmed = invoices::find(c, "i-1");
            ASSERT_TRUE(confirmed.has_value());
            EXPECT_EQ(confirmed->status, korvel::store::InvoiceStatus::confirmed);
            EXPECT_EQ(confirmed->version, 4);
            EXPECT_EQ(confirmed->original_file_name, "Račun 7.pdf");
            EXPECT_EQ(confirmed->file_key, "f1");
            EXPECT_EQ(confirmed->source, (nlohmann::json{{"type", "UPLOAD"}}));
            EXPECT_EQ(confirmed->received_details,
                      (nlohmann::json{{"fields", nlohmann::json::array()}}));
            EXPECT_EQ(confirmed->text_blocks, nlohmann::json::parse(R"([{"value":"Total"}])"));
            EXPECT_EQ(confirmed->details["fields"][0]["name"], "supplier_name");
            EXPECT_EQ(confirmed->supplier_name, "Tiskarna Novak");
            EXPECT_EQ(confirmed->created_at, "2026-01-02T00:00:00Z");
            EXPECT_EQ(confirmed->updated_at, "2026-01-03T00:00:00Z");
            // The waiting invoice's NULL columns must come back as a JSON null and an empty
            // optional.
            const auto waiting = invoices::find(c, "i-2");
            ASSERT_TRUE(waiting.has_value());
            EXPECT_TRUE(waiting->details.is_null());
            EXPECT_FALSE(waiting->file_key.has_value());
            EXPECT_EQ(invoices::events(c, "i-1", 20).size(), 1u);

            // The lists of the earlier release answer as they did, the search index included.
            auto ids = [&](korvel::store::InvoiceFilter filter) {
                filter.tenant_id = "t-1";
                std::vector<std::string> found;
                for (const auto& invoice : invoices::list(c, filter, std::nullopt).invoices) {
                    found.push_back(invoice.aggregate_id);
                }
                return found;
            };
            korvel::store::InvoiceFilter all, waiting_review, by_supplier, by_number, by_file;
            waiting_review.business_unit_id = "b-1";
            // Two statuses in one filter: the waiting invoice matches, and the confirmed one
            // matches neither.
            waiting_review.statuses = std::vector{korvel::store::InvoiceStatus::waiting_review,
                                                  korvel::store::InvoiceStatus::in_review};
            // The supplier search gets a lower-case fragment of the stored name, so it must match
            // regardless of case and position; the file search uses a word with a non-ASCII
            // letter.
            by_supplier.supplier_name = "novak";
            by_number.invoice_number = "77";
            by_file.file_name = "Račun";
            // i-2, created later, must come before i-1.
            EXPECT_EQ(ids(all), (std::vector<std::string>{"i-2", "i-1"}));
            EXPECT_EQ(ids(waiting_review), std::vector<std::string>{"i-2"});
            EXPECT_EQ(ids(by_supplier), std::vector<std::string>{"i-1"});
            EXPECT_EQ(ids(by_number), std::vector<std::string>{"i-1"});
            EXPECT_EQ(ids(by_file), std::vector<std::string>{"i-1"});
        });
    }
    // The Database was closed at the brace above, before its folder is removed.
    std::filesystem::remove_all(folder);
}
