/*
 * Tests a store that keeps each content once under a key derived from its bytes, and two file-name
 * cleaners. The fixture gives every test its own folder in the temp directory, empties it before
 * and after the test, and lists the regular files found in it so a test can see what reached the
 * disk. The store tests put bytes, read them back by key, reopen the folder and try malformed
 * keys. The name tests compare results with a shared JSON table and with fixed pairs.
 */
#include "documents/file_name.h"
#include "documents/original_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using korvel::documents::clean_file_name;
using korvel::documents::OriginalStore;
using korvel::documents::safe_file_name;

namespace {

class OriginalStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id together with the test name keeps separate tests and parallel runs out of
        // each other's folders; remove_all then clears whatever a crashed earlier run left behind.
        root = std::filesystem::temp_directory_path() /
               ("korvel-originals-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // The walk is recursive, so files in any subfolder count; directories themselves are not
    // listed.
    std::vector<std::filesystem::path> files() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    std::filesystem::path root;
};

} // namespace

TEST_F(OriginalStoreTest, KeepsEachContentOnceUnderItsHash) {
    const OriginalStore store(root);
    // The explicit length of 16 keeps the embedded NUL and the 0xFF byte, which the C-string
    // constructor would cut off at the NUL.
    const std::string bytes("%PDF-1.7\0binary\xff", 16);
    const auto key = store.put(bytes);
    EXPECT_EQ(key, "352410ba16fa07f6e5f9a63a169ac0dd9d109911de257a12e95354a86b2842a1"); // sha256sum
    // Putting the same bytes again returns the same key, and different content gets another key.
    EXPECT_EQ(store.put(bytes), key);
    EXPECT_NE(store.put("other"), key);
    EXPECT_EQ(store.get(key), bytes);
    EXPECT_TRUE(store.contains(key));

    // Reopening the folder finds the same files; no staging file is left behind.
    const OriginalStore reopened(root);
    EXPECT_EQ(reopened.get(key), bytes);
    const auto stored = files();
    // Only two files may exist: the 16 bytes and "other". The repeated put added no third file,
    // and no temporary file was left behind.
    EXPECT_EQ(stored.size(), 2u);
    for (const auto& path : stored) {
        EXPECT_EQ(path.filename().string().find(".tmp"), std::string::npos) << path;
    }
}

TEST_F(OriginalStoreTest, RefusesKeysThatAreNotHashes) {
    const OriginalStore store(root);
    store.put("content");
    // The last key is well formed but names nothing stored. The other keys are malformed: empty, a
    // path that climbs out of the folder, non-hex characters, and one character short. In every
    // case contains is false and get throws.
    const std::vector<std::string> keys = {"", "../../etc/passwd", std::string(64, 'g'),
                                           std::string(63, 'a'), std::string(64, 'a')};
    for (const auto& key : keys) {
        EXPECT_FALSE(store.contains(key)) << key;
        EXPECT_THROW(store.get(key), std::runtime_error) << key;
    }
}

TEST(FileName, CleansEachNameAsTheSharedTableSays) {
    // KORVEL_FILE_NAME_CASES names the table file; the check that follows keeps an empty case list
    // from passing unnoticed.
    std::ifstream file(KORVEL_FILE_NAME_CASES);
    const auto table = nlohmann::json::parse(file);
    ASSERT_FALSE(table["cases"].empty());
    for (const auto& c : table["cases"]) {
        EXPECT_EQ(clean_file_name(c["name"].get<std::string>()), c["clean"].get<std::string>())
            << c["name"];
    }
}

TEST(FileName, AReceivedNameKeepsItsLastPartOnlyAndIsNeverEmpty) {
    // Only the part after the last slash or backslash survives. A stray invalid UTF-8 byte is
    // dropped, a control character becomes an underscore, and a name left empty becomes
    // "document".
    const std::pair<std::string, std::string> cases[] = {
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\ana\\scan.png", "scan.png"},
        {"bad\xC3utf8.pdf", "badutf8.pdf"},
        {"in\x01voice.pdf", "in_voice.pdf"},
        {"..", "document"},
        {"", "document"},
        {"dir/", "document"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(safe_file_name(name), expected) << name;
    }
}
