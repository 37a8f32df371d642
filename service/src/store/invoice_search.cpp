#include "store/invoice_search.h"

#include <algorithm>
#include <vector>

namespace korvel::store::invoice_search {
namespace {

// Byte offsets where the characters of a UTF-8 text start.
std::vector<std::size_t> character_starts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    return starts;
}

// A full-text string: inside double quotes every character is literal but the quote itself.
std::string quoted(const std::string& part) {
    std::string out = "\"";
    for (char ch : part) {
        out += ch;
        if (ch == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

} // namespace

std::string like_pattern(const std::string& text) {
    std::string escaped = "%";
    for (char ch : text) {
        if (ch == '%' || ch == '_' || ch == '\\') {
            escaped += '\\';
        }
        escaped += ch;
    }
    return escaped + "%";
}

std::optional<std::string> trigram_query(const std::string& column, const std::string& text) {
    auto starts = character_starts(text);
    if (starts.size() < 3) {
        return std::nullopt;
    }
    starts.push_back(text.size());
    // Without positions in the index the parts cannot be asked for as one phrase; each part is its
    // own term, and the list compares the candidates with the whole text. Parts side by side cover
    // every character, with a third of the terms to intersect of all overlapping ones.
    const std::size_t count = starts.size() - 1;
    std::string terms;
    for (std::size_t i = 0;; i = std::min(i + 3, count - 3)) {
        terms += (terms.empty() ? "" : " AND ") +
                 quoted(text.substr(starts[i], starts[i + 3] - starts[i]));
        if (i == count - 3) {
            break;
        }
    }
    return "{" + column + "} : (" + terms + ")";
}

} // namespace korvel::store::invoice_search
