#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// Our own writer rather than the library's dump alone, because the dump is a large share of a
// list's answer: `make bench` (service/bench/run.sh) prints both per answer and the library's share
// of the request. The library's dump took about a quarter of the CPU time of a request for a page
// of 50 business units and an eighth for a page of 30 invoices waiting for review, ours about half
// of the library's; on tenant/me the library's was 5 %.
namespace korvel::json_output {

// The compact text of `value`, byte for byte what nlohmann's dump(-1, ' ', false, replace) writes
// (invalid UTF-8 becomes U+FFFD), at a fraction of its cost for the plain ASCII strings and
// integers that make up most answers.
std::string text(const nlohmann::json& value);

// Writes an answer straight into its text, without building a json value first: a list of many
// records spends less on the values than on making and freeing them. The text is byte for byte
// what text() writes of the same value, provided each object's members come in the order
// nlohmann keeps them (by key, as std::string compares) — the caller's duty.
class Writer {
public:
    explicit Writer(std::size_t expected_size = 256) { out_.reserve(expected_size); }

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    // The next member's key; its value follows.
    void key(std::string_view name);

    void string(std::string_view value);
    void optional_string(const std::optional<std::string>& value);
    void boolean(bool value);
    void null();
    void integer(long long value);
    void value(const nlohmann::json& value);
    // Text that already is compact JSON as text() writes it, e.g. a column our own serialiser
    // stored; it is copied unchecked.
    void json_text(std::string_view text);

    std::string take() { return std::move(out_); }

private:
    void open(char bracket);
    void close(char bracket);
    void separate();

    std::string out_;
    // After a value a comma comes before the next key or element; after '{', '[' or a key not.
    bool after_value_ = false;
};

} // namespace korvel::json_output
