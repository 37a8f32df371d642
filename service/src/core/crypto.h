#pragma once

#include <string>
#include <string_view>

namespace korvel::crypto {

// Must run once before any other function here.
void initialise();

std::string random_bytes(std::size_t count);
// URL-safe random text with `bytes` bytes of entropy.
std::string random_token(std::size_t bytes = 32);
std::string random_digits(std::size_t count);
std::string uuid4();

std::string sha256(std::string_view data);
std::string sha256_hex(std::string_view data);
std::string hmac_sha256_hex(std::string_view key, std::string_view data);

std::string base64url_encode(std::string_view data);
// Throws std::invalid_argument on malformed input.
std::string base64url_decode(std::string_view text);

bool equal_constant_time(std::string_view a, std::string_view b);

} // namespace korvel::crypto
