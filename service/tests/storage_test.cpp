#include "store/database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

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

} // namespace
