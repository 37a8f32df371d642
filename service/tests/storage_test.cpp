#include "store/database.h"
#include "store/migrations.h"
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
        folder_ = std::filesystem::temp_directory_path() /
                  ("korvel-storage-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        db_ = std::make_unique<Database>((folder_ / "korvel.sqlite").string());
        db_->write([](Connection& c) { c.execute_script("CREATE TABLE notes (text TEXT)"); });
    }
    void TearDown() override {
        db_.reset();
        std::filesystem::remove_all(folder_);
    }

    int count() {
        return db_->read([](Connection& c) {
            auto row = c.query("SELECT COUNT(*) FROM notes");
            row.step();
            return static_cast<int>(row.integer(0));
        });
    }

    std::filesystem::path folder_;
    std::unique_ptr<Database> db_;
};

TEST_F(StorageTest, ReadsDoNotWaitForAnOpenWrite) {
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
    const auto state = reader.wait_for(std::chrono::seconds(10));
    finish_write.set_value();
    writer.get();
    ASSERT_EQ(state, std::future_status::ready);
    EXPECT_EQ(reader.get(), 0) << "a read saw a write that was not committed";
    EXPECT_EQ(count(), 1);
}

TEST_F(StorageTest, WritesFromManyThreadsAllCommit) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                db_->write([&](Connection& c) {
                    c.execute("INSERT INTO notes (text) VALUES (?)", std::to_string(i));
                });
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
    EXPECT_EQ(count(), 0);
    EXPECT_THROW(db_->read([&](Connection&) {
        db_->write([](Connection& c) { c.execute("INSERT INTO notes (text) VALUES ('x')"); });
    }),
                 std::logic_error);
    EXPECT_EQ(count(), 0);
}

TEST_F(StorageTest, AFailedStatementLeavesTheConnectionUsable) {
    EXPECT_THROW(db_->write([](Connection& c) { c.execute("INSERT INTO missing VALUES (1)"); }),
                 korvel::store::DbError);
    db_->write([](Connection& c) { c.execute("INSERT INTO notes (text) VALUES ('after')"); });
    EXPECT_EQ(count(), 1);
}

TEST(TemporaryDatabase, IsSharedByItsConnectionsAndRemovedOnClose) {
    std::filesystem::path file;
    {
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
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST(TemporaryDatabase, RemovesTheFoldersOfKilledProcessesAndNoOtherOnes) {
    const auto base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                          : std::filesystem::temp_directory_path();
    // The number of a process that has ended: a child that exits at once.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    const std::string suffix = ".storage-test-" + std::to_string(getpid());
    const auto orphaned = base / ("korvel-db." + std::to_string(child) + suffix);
    const auto living = base / ("korvel-db." + std::to_string(getpid()) + suffix);
    const auto unnamed = base / ("korvel-db.no-number" + suffix);
    for (const auto& folder : {orphaned, living, unnamed}) {
        std::filesystem::create_directories(folder);
    }
    { Database db(":memory:"); }
    EXPECT_FALSE(std::filesystem::exists(orphaned));
    EXPECT_TRUE(std::filesystem::exists(living));
    EXPECT_TRUE(std::filesystem::exists(unnamed));
    std::filesystem::remove_all(living);
    std::filesystem::remove_all(unnamed);
}

} // namespace

TEST(Migrations, AnExistingDatabaseKeepsItsUsersThroughTheLaterMigrations) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("korvel-migrations-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "korvel.sqlite").string();
    // A database as the release with seven migrations left it, with a user in it (this
    // connection does not enforce the tenant reference).
    constexpr int released = 7;
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    auto run = [&](const std::string& sql) {
        char* error = nullptr;
        const int code = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        ASSERT_EQ(code, SQLITE_OK) << message;
    };
    run("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
        "applied_at TEXT NOT NULL)");
    for (const auto& migration : korvel::store::migrations()) {
        if (migration.version > released) {
            break;
        }
        run(migration.sql);
        run("INSERT INTO schema_migrations VALUES (" + std::to_string(migration.version) + ", '" +
            migration.name + "', '2026-01-01T00:00:00Z')");
    }
    run("INSERT INTO users (aggregate_id, tenant_id, name, email, role, "
        "authorized_business_unit_ids, password_hash, account_status, password_set_at, "
        "failed_sign_ins, locked_until, created_at, updated_at) VALUES ('u-1', 't-1', 'ana', "
        "'ana@example.com', 'BU_USER', '[\"*\"]', 'hash', 'CONFIRMED', 5, 2, 9, 'c', 'u')");
    sqlite3_close(raw);

    {
        Database db(file);
        const auto user = db.read(
            [](Connection& c) { return korvel::store::user_store::find_by_login(c, "ana"); });
        ASSERT_TRUE(user.has_value());
        EXPECT_EQ(user->aggregate_id, "u-1");
        EXPECT_EQ(user->email, "ana@example.com");
        EXPECT_EQ(user->password_hash, "hash");
        EXPECT_EQ(user->password_set_at, 5);
        EXPECT_EQ(user->authorized_business_unit_ids, std::vector<std::string>{"*"});
        const int version = db.read([](Connection& c) {
            auto row = c.query("SELECT MAX(version) FROM schema_migrations");
            row.step();
            return static_cast<int>(row.integer(0));
        });
        EXPECT_EQ(version, korvel::store::migrations().back().version);
    }
    std::filesystem::remove_all(folder);
}
