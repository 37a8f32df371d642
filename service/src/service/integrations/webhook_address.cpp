/*
 * Decides whether a webhook URL may be called and which address the call connects to. check parses
 * the URL with a regex and gets the host's addresses in one of three ways: a written address, a
 * localhost name, or a lookup in the configured hosts file or the system resolver. It then checks
 * each address against special-use IPv4 and IPv6 ranges. One refused address refuses the URL;
 * otherwise the first address becomes the connect address. Plain http passes only for loopback
 * under the loopback_http rule.
 */
#include "service/integrations/webhook_address.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace korvel::service {

namespace {
constexpr std::size_t max_url_length = 2000;

struct Ip {
    int family = AF_INET;
    std::array<std::uint8_t, 16> bytes{}; // four used for IPv4
};

std::string text_of(const Ip& ip) {
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(ip.family, ip.bytes.data(), text, sizeof text);
    return text;
}

bool in_v4(const std::uint8_t* b, std::uint32_t net, int bits) {
    const std::uint32_t value = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                                (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
    // Shifting a 32-bit value by 32 is undefined, so bits 0 gets an empty mask that matches every
    // address.
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
    return (value & mask) == (net & mask);
}

constexpr std::uint32_t v4(int a, int b, int c, int d) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) |
           std::uint32_t(d);
}

// The special-use ranges no webhook may reach: what each is called, or nothing for an address
// the public internet reaches. The documentation ranges are left callable: nothing answers there.
std::optional<std::string> v4_kind(const std::uint8_t* b) {
    struct Range {
        std::uint32_t net;
        int bits;
        const char* kind;
    };
    static const Range ranges[] = {
        {v4(0, 0, 0, 0), 8, "unspecified"},     {v4(127, 0, 0, 0), 8, "loopback"},
        {v4(10, 0, 0, 0), 8, "private"},        {v4(172, 16, 0, 0), 12, "private"},
        {v4(192, 168, 0, 0), 16, "private"},    {v4(100, 64, 0, 0), 10, "private"},
        {v4(169, 254, 0, 0), 16, "link-local"}, {v4(192, 0, 0, 0), 24, "reserved"},
        {v4(198, 18, 0, 0), 15, "reserved"},    {v4(224, 0, 0, 0), 4, "multicast"},
        {v4(240, 0, 0, 0), 4, "reserved"},
    };
    for (const auto& range : ranges) {
        if (in_v4(b, range.net, range.bits)) {
            return range.kind;
        }
    }
    return std::nullopt;
}

std::optional<std::string> kind_of(const Ip& ip) {
    const auto& b = ip.bytes;
    if (ip.family == AF_INET) {
        return v4_kind(b.data());
    }
    // True when the first ten bytes are zero, the start shared by the unspecified, loopback,
    // IPv4-compatible and IPv4-mapped forms.
    const bool zero_prefix_96 = std::all_of(b.begin(), b.begin() + 10, [](auto x) { return !x; });
    // Bytes 0 to 14 all zero: :: is unspecified, ::1 is loopback, and any other last byte, such as
    // ::5, counts as IPv4-mapped and is refused.
    if (zero_prefix_96 && b[10] == 0 && b[11] == 0 &&
        std::all_of(b.begin() + 12, b.end() - 1, [](auto x) { return !x; })) {
        return b[15] == 0 ? "unspecified" : b[15] == 1 ? "loopback" : "IPv4-mapped";
    }
    // IPv4-mapped, IPv4-compatible and the NAT64 prefixes all carry an IPv4 address inside.
    if (zero_prefix_96 && ((b[10] == 0xff && b[11] == 0xff) || (b[10] == 0 && b[11] == 0))) {
        return "IPv4-mapped";
    }
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b) {
        return "IPv4-mapped";
    }
    if (b[0] == 0x20 && b[1] == 0x02) { // 6to4 leads to the IPv4 address it carries
        // Bytes 2 to 5 hold the IPv4 address, so 2002:7f00:1:: is classified as loopback.
        return v4_kind(b.data() + 2);
    }
    if (b[0] == 0xff) {
        return "multicast";
    }
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) {
        return "link-local";
    }
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) {
        return "private"; // the old site-local range
    }
    if ((b[0] & 0xfe) == 0xfc) {
        return "unique-local";
    }
    if (b[0] == 0x01 && b[1] == 0x00 &&
        std::all_of(b.begin() + 2, b.begin() + 8, [](auto x) { return !x; })) {
        return "reserved"; // the discard prefix
    }
    return std::nullopt;
}

// A host written as an address; inet_aton also takes the old forms (2130706433, 0x7f.1) that a
// browser or resolver reads as an address too.
std::optional<Ip> literal(const std::string& host) {
    Ip ip;
    // The brackets come from the URL form and are stripped before parsing; a bracketed host that
    // fails to parse gives no literal.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        ip.family = AF_INET6;
        if (::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), ip.bytes.data()) == 1) {
            return ip;
        }
        return std::nullopt;
    }
    in_addr address{};
    if (::inet_aton(host.c_str(), &address) == 1) {
        std::memcpy(ip.bytes.data(), &address, 4);
        return ip;
    }
    return std::nullopt;
}

// Stands in for the resolver. Text after # is dropped, the first word is the address, and each
// further word is a name compared in lower case with the host, which check has already lowered.
// Every matching line adds its address; an unreadable file or no match gives nothing, which check
// reports as unresolvable.
std::vector<Ip> from_hosts_file(const std::filesystem::path& file, const std::string& host) {
    std::vector<Ip> found;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string address, name;
        words >> address;
        while (words >> name) {
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            if (name != host) {
                continue;
            }
            const auto ip =
                literal(address.find(':') != std::string::npos ? "[" + address + "]" : address);
            if (ip) {
                found.push_back(*ip);
            }
        }
    }
    return found;
}

// The stream socket type keeps one entry per address instead of one per socket type. A failed
// lookup gives no addresses, and entries of other families are skipped.
std::vector<Ip> from_system(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::vector<Ip> found;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) {
        return found;
    }
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        Ip ip;
        ip.family = entry->ai_family;
        if (entry->ai_family == AF_INET) {
            std::memcpy(ip.bytes.data(),
                        &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
        } else if (entry->ai_family == AF_INET6) {
            std::memcpy(ip.bytes.data(),
                        &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr, 16);
        } else {
            continue;
        }
        found.push_back(ip);
    }
    ::freeaddrinfo(list);
    return found;
}

// Matches localhost exactly, or a name with something before a trailing .localhost, such as
// a.localhost.
bool is_localhost(const std::string& host) {
    return host == "localhost" ||
           (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0);
}
} // namespace

std::variant<WebhookTarget, AddressRefusal> WebhookAddresses::check(const std::string& url) const {
    // Scheme, host (no user part), optional port, then a path, query or nothing.
    static const std::regex form(
        R"(^(https?)://([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?([/?][^\s#]*)?$)",
        std::regex::icase);
    const AddressRefusal not_https{"The address must be an https:// URL."};
    std::smatch parts;
    if (url.size() > max_url_length || !std::regex_match(url, parts, form)) {
        return not_https;
    }
    std::string scheme = parts[1];
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), ::tolower);
    std::string host = parts[2];
    std::transform(host.begin(), host.end(), host.begin(), ::tolower);
    // The port group keeps its colon, hence substr(1). Five digits at most means stoi cannot
    // overflow, but 0 or 70000 still pass the regex and are refused below.
    const int port = parts[3].length()   ? std::stoi(parts[3].str().substr(1))
                     : scheme == "https" ? 443
                                         : 80;
    if (port < 1 || port > 65535) {
        return AddressRefusal{"The address names no valid port."};
    }

    const auto written = literal(host);
    std::vector<Ip> addresses;
    if (written) {
        addresses = {*written};
    } else if (is_localhost(host)) {
        Ip loopback;
        loopback.bytes = {127, 0, 0, 1};
        addresses = {loopback};
    } else {
        addresses =
            rules_.hosts_file ? from_hosts_file(*rules_.hosts_file, host) : from_system(host);
    }
    if (addresses.empty()) {
        return AddressRefusal{"The address's host name cannot be resolved."};
    }
    const bool loopback_allowed =
        rules_.loopback_http && scheme == "http" && (written || host == "localhost");
    for (const auto& address : addresses) {
        const auto kind = kind_of(address);
        // One bad address refuses the whole URL, so a name resolving to one public and one private
        // address cannot be called.
        if (kind && !(*kind == "loopback" && loopback_allowed)) {
            return AddressRefusal{"The address points to a " + *kind +
                                  " address, which webhooks may not call."};
        }
    }
    // Runs after the range checks, so a private http address is refused for its range and a public
    // one for its scheme.
    if (scheme != "https" && !loopback_allowed) {
        return not_https;
    }
    const std::string bare_host = host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    return WebhookTarget{url, bare_host, port, text_of(addresses.front())};
}

} // namespace korvel::service
