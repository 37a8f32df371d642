/*
 * Tests FileAddressSigner, which produces a signed query for one tenant, invoice, file name and
 * expiry time and later checks such a query. The first test edits each signed part in turn and
 * expects only the untouched query, up to and including its expiry second, to open. The second
 * checks that a signer loaded from a data folder keeps its key across reloads, rejects addresses
 * signed with another folder's key, and stores the key file with no permissions for group or
 * others.
 */
#include "documents/file_address.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

using korvel::documents::FileAddressSigner;

namespace {

// Splits a query such as expires=1700000900&signature=ab into a map. A part without = becomes a
// key whose value is the whole part, since npos + 1 wraps to 0.
std::map<std::string, std::string> parse_query(const std::string& query) {
    std::map<std::string, std::string> values;
    std::istringstream parts(query);
    std::string part;
    while (std::getline(parts, part, '&')) {
        const auto equals = part.find('=');
        values[part.substr(0, equals)] = part.substr(equals + 1);
    }
    return values;
}

} // namespace

TEST(FileAddress, OnlyTheUneditedUnexpiredAddressOpens) {
    const auto signer = FileAddressSigner::ephemeral();
    const long long now = 1'700'000'000;
    auto query = parse_query(signer.query("tenant-a", "invoice-1", "xml", now + 900));
    const std::string expires = query["expires"];
    const std::string signature = query["signature"];
    ASSERT_EQ(expires, std::to_string(now + 900));

    std::string flipped = signature;
    // Changes the first character to a different one whatever it was, so the signature differs in
    // exactly one place.
    flipped[0] = flipped[0] == 'a' ? 'b' : 'a';
    // Expiry is inclusive: checking at now + 900 opens and at now + 901 fails. Pushing the expiry
    // out, changing any signed field, or an edited, shortened, empty, scientific-notation or
    // negative value must all fail.
    const struct {
        const char* name;
        std::string tenant, invoice, file, expires, signature;
        long long now;
        bool opens;
    } cases[] = {
        {"as handed out", "tenant-a", "invoice-1", "xml", expires, signature, now, true},
        {"at the last second", "tenant-a", "invoice-1", "xml", expires, signature, now + 900, true},
        {"expired", "tenant-a", "invoice-1", "xml", expires, signature, now + 901, false},
        {"expiry pushed out", "tenant-a", "invoice-1", "xml", std::to_string(now + 90'000), signature, now, false},
        {"other tenant", "tenant-b", "invoice-1", "xml", expires, signature, now, false},
        {"other invoice", "tenant-a", "invoice-2", "xml", expires, signature, now, false},
        {"other file", "tenant-a", "invoice-1", "original", expires, signature, now, false},
        {"signature edited", "tenant-a", "invoice-1", "xml", expires, flipped, now, false},
        {"signature cut short", "tenant-a", "invoice-1", "xml", expires, signature.substr(0, 20), now, false},
        {"no signature", "tenant-a", "invoice-1", "xml", expires, "", now, false},
        {"expiry not a number", "tenant-a", "invoice-1", "xml", "17e9", signature, now, false},
        {"negative expiry", "tenant-a", "invoice-1", "xml", "-1", signature, now, false},
    };
    for (const auto& c : cases) {
        // valid takes the expiry as text, so a value that does not parse must yield false, not
        // throw.
        EXPECT_EQ(signer.valid(c.tenant, c.invoice, c.file, c.expires, c.signature, c.now), c.opens) << c.name;
    }
}

TEST(FileAddress, KeyOfTheDataFolderSurvivesARestartAndStaysPrivate) {
    // Naming the folder after the process id gives each test process its own key; other is a
    // subfolder and so gets a key of its own.
    const auto folder = std::filesystem::temp_directory_path() / ("korvel-keys-" + std::to_string(::getpid()));
    const auto other = folder / "other";
    std::filesystem::create_directories(other);
    // The first signer creates the key file; every later signer built from the same folder must
    // read that key back instead of making a new one.
    const auto query = FileAddressSigner::from_data_folder(folder).query("t", "i", "xml", 2'000'000'000);
    const auto values = parse_query(query);

    EXPECT_TRUE(FileAddressSigner::from_data_folder(folder).valid("t", "i", "xml", values.at("expires"),
                                                                  values.at("signature"), 1));
    EXPECT_FALSE(FileAddressSigner::from_data_folder(other).valid("t", "i", "xml", values.at("expires"),
                                                                  values.at("signature"), 1));
    // Of the key file's permission bits, none may be granted to group or others.
    const auto permissions = std::filesystem::status(folder / "file-address.key").permissions();
    EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    std::filesystem::remove_all(folder);
}
