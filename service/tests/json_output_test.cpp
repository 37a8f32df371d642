/*
 * Checks that the json_output functions write byte-for-byte the same text as nlohmann::json's own
 * compact dump. One test sends a table of whole values through json_output::text. The other builds
 * a document call by call with json_output::Writer and compares what take() returns with the dump
 * of an equal json value. The helper library_text fixes the reference format that both tests
 * compare against.
 */
#include "core/json_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
using nlohmann::json;

// Compact dump with no indentation. ensure_ascii is false, so non-ASCII UTF-8 stays as raw bytes,
// and the replace handler writes U+FFFD for invalid UTF-8 instead of throwing; the invalid and cut
// UTF-8 cases depend on this.
std::string library_text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Answers must not change by a byte: every kind of value is compared with the library's own text.
TEST(JsonOutput, WritesTheSameTextAsTheLibrary) {
    // Each case carries a name that is printed when its comparison fails. Together they cover
    // scalars at their limits, NaN and infinity, escapes, raw and broken UTF-8, empty containers,
    // escaped keys and nesting.
    const struct {
        const char* name;
        json value;
    } cases[] = {
        {"null", nullptr},
        {"booleans", json::array({true, false})},
        {"integers", json::array({0, -1, 42, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()})},
        {"unsigned", std::numeric_limits<std::uint64_t>::max()},
        {"floats", json::array({0.1, -0.0, 1e300, 12.5, 3.0, 1.0 / 3})},
        {"not a number", std::nan("")},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"plain text", "Bench unit 17"},
        {"empty text", ""},
        {"quotes and backslashes", "say \"hi\" \\ bye"},
        {"control characters", std::string("tab\there\nline\r\b\f\x01\x1f", 22)},
        {"delete character", "a\x7f"},
        {"UTF-8", "Čevapčiči, Šiška, Žalec €"},
        {"invalid UTF-8", "caf\xe9 \xff\xfe end"},
        {"cut UTF-8 sequence", "\xc4"},
        {"empty containers", json{{"object", json::object()}, {"array", json::array()}}},
        {"keys needing escapes", json{{"a\"b", 1}, {"\xc5\xa1", 2}, {"\x02", 3}}},
        {"nested", json{{"results", json::array({json{{"id", "x"}, {"n", nullptr}},
                                                 json{{"deep", {{"deeper", {1, 2.5, "z"}}}}}})},
                        {"last_id", nullptr}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korvel::json_output::text(c.value), library_text(c.value)) << c.name;
    }
}
// A writer fed member by member gives the same text as the library gives of the whole value,
// commas and nesting included; text from a column is spliced in as it is.
TEST(JsonOutput, TheWriterWritesTheSameTextAsTheLibrary) {
    const json stored = {{"folder_path", "C:\\Izvoz\\Račun \"1\""}, {"emails", {"a@b.si"}}};
    const json expected = {
        {"empty", json::object()},
        {"list", json::array({json::array(), 7, -3, "tab\t", nullptr, true, false})},
        {"nested", {{"spliced", stored}, {"value", stored}, {"missing", nullptr}}},
        {"text", "Čevapčiči \x01"},
    };
    // The calls must follow the order in which the library prints expected. json objects keep
    // their keys sorted, so they come out as empty, list, nested, text, and inside nested as
    // missing, spliced, value. That is why missing is written first.
    korvel::json_output::Writer out;
    out.begin_object();
    out.key("empty");
    out.begin_object();
    out.end_object();
    out.key("list");
    out.begin_array();
    out.begin_array();
    out.end_array();
    out.integer(7);
    out.integer(-3);
    out.string("tab\t");
    out.optional_string(std::nullopt);
    out.boolean(true);
    out.boolean(false);
    out.end_array();
    out.key("nested");
    out.begin_object();
    out.key("missing");
    out.null();
    out.key("spliced");
    // json_text copies stored's dumped text in unchanged, while value serializes stored itself;
    // both must come out as the same bytes.
    out.json_text(stored.dump());
    out.key("value");
    out.value(stored);
    out.end_object();
    out.key("text");
    out.optional_string("Čevapčiči \x01");
    out.end_object();
    EXPECT_EQ(out.take(), library_text(expected));
}
} // namespace
