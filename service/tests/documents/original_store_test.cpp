#include "documents/file_name.h"
#include "documents/original_store.h"

#include <gtest/gtest.h>

#include <filesystem>

using korvel::documents::OriginalStore;
using korvel::documents::safe_file_name;

namespace {

class OriginalStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("korvel-originals-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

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
    const std::string bytes("%PDF-1.7\0binary\xff", 16);
    const auto key = store.put(bytes);
    EXPECT_EQ(key, "352410ba16fa07f6e5f9a63a169ac0dd9d109911de257a12e95354a86b2842a1");  // sha256sum
    EXPECT_EQ(store.put(bytes), key);
    EXPECT_NE(store.put("other"), key);
    EXPECT_EQ(store.get(key), bytes);
    EXPECT_TRUE(store.contains(key));

    // Reopening the folder finds the same files; no staging file is left behind.
    const OriginalStore reopened(root);
    EXPECT_EQ(reopened.get(key), bytes);
    const auto stored = files();
    EXPECT_EQ(stored.size(), 2u);
    for (const auto& path : stored) {
        EXPECT_EQ(path.filename().string().find(".tmp"), std::string::npos) << path;
    }
}

TEST_F(OriginalStoreTest, RefusesKeysThatAreNotHashes) {
    const OriginalStore store(root);
    store.put("content");
    const std::vector<std::string> keys = {"", "../../etc/passwd", std::string(64, 'g'),
                                           std::string(63, 'a'), std::string(64, 'a')};
    for (const auto& key : keys) {
        EXPECT_FALSE(store.contains(key)) << key;
        EXPECT_THROW(store.get(key), std::runtime_error) << key;
    }
}

TEST(FileName, KeepsTheNameButNothingThatCouldMisleadAPathOrAScreen) {
    const std::pair<std::string, std::string> cases[] = {
        {"Račun 12.pdf", "Račun 12.pdf"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\ana\\scan.png", "scan.png"},
        {"in\x01voice\r\n.pdf", "invoice.pdf"},
        {"a<b>c:d\"e|f?g*h.pdf", "a_b_c_d_e_f_g_h.pdf"},
        {"trailing dots... ", "trailing dots"},
        {"  leading.pdf", "leading.pdf"},
        {"..", "document"},
        {"", "document"},
        {"dir/", "document"},
        {"bad\xC3utf8.pdf", "badutf8.pdf"},
        {std::string(150, 'x') + std::string(100, 'y'), std::string(150, 'x') + std::string(50, 'y')},
        {std::string(199, 'x') + "č", std::string(199, 'x')},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(safe_file_name(name), expected) << name;
    }
}
