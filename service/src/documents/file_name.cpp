#include "documents/file_name.h"

namespace korvel::documents {
namespace {

constexpr std::size_t kMaxBytes = 200;

// Length of the UTF-8 sequence starting at `at`, or 0 when it is not a valid one.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                             : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string safe_file_name(std::string_view name) {
    const auto separator = name.find_last_of("/\\");
    if (separator != std::string_view::npos) {
        name.remove_prefix(separator + 1);
    }
    std::string safe;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = sequence_length(name, at);
        if (length == 0) {  // a stray byte of another encoding
            ++at;
            continue;
        }
        const auto c = static_cast<unsigned char>(name[at]);
        if (length == 1 && (c < 0x20 || c == 0x7F)) {
            ++at;
            continue;
        }
        if (safe.size() + length > kMaxBytes) {
            break;
        }
        const bool refused = length == 1 && std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
        safe.append(refused ? std::string_view("_") : name.substr(at, length));
        at += length;
    }
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) {
        safe.pop_back();
    }
    while (!safe.empty() && safe.front() == ' ') {
        safe.erase(0, 1);
    }
    return safe.empty() ? "document" : safe;
}

} // namespace korvel::documents
