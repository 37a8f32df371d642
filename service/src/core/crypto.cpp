/*
 * Wraps libsodium for randomness, SHA-256, HMAC-SHA-256, URL-safe Base64 without padding, and
 * comparison whose time does not depend on content. Binary results are carried in std::string, and
 * the hex and Base64 helpers turn them into text. initialise() must succeed before any other
 * function here is called.
 */
#include "core/crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace korvel::crypto {

void initialise() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

std::string random_token(std::size_t bytes) {
    return base64url_encode(random_bytes(bytes));
}

// randombytes_uniform(10) gives each digit 0 to 9 with equal chance, with no modulo bias.
std::string random_digits(std::size_t count) {
    std::string digits;
    for (std::size_t i = 0; i < count; ++i) {
        digits.push_back(static_cast<char>('0' + randombytes_uniform(10)));
    }
    return digits;
}

std::string uuid4() {
    auto bytes = random_bytes(16);
    // These bits set the version nibble to 4 and the variant bits to binary 10, as for a random
    // RFC 4122 UUID. The dashes before bytes 4, 6, 8 and 10 then give 8-4-4-4-12 hex groups, 36
    // characters in all.
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 0x0f]);
    }
    return text;
}

std::string sha256(std::string_view data) {
    std::string digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return digest;
}

namespace {
std::string hex_of(const std::string& digest) {
    // sodium_bin2hex writes a terminating NUL, so one extra byte is reserved and then popped. A
    // 32-byte digest gives 64 hex characters.
    std::string hex(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(digest.data()),
                   digest.size());
    hex.pop_back();
    return hex;
}
} // namespace

std::string sha256_hex(std::string_view data) {
    return hex_of(sha256(data));
}

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                                key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()),
                                  data.size());
    std::string digest(crypto_auth_hmacsha256_BYTES, '\0');
    crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
    return hex_of(digest);
}

std::string base64url_encode(std::string_view data) {
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // ENCODED_LEN counts a trailing NUL, which is cut off below. For example, 32 bytes encode to
    // 43 characters.
    std::string text(sodium_base64_ENCODED_LEN(data.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(data.data()),
                      data.size(), variant);
    text.resize(text.size() - 1);
    return text;
}

std::string base64url_decode(std::string_view text) {
    // Decoded bytes are never more than the characters of the text, so text.size() is enough room.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Decoding stops at the first character outside the alphabet. Requiring end to reach the end
    // of the text refuses input that would otherwise decode as a prefix.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size()) {
        throw std::invalid_argument("malformed base64url text");
    }
    bytes.resize(length);
    return bytes;
}

bool equal_constant_time(std::string_view a, std::string_view b) {
    // Lengths are compared first and can differ openly; only equal-length contents are compared in
    // constant time.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace korvel::crypto
