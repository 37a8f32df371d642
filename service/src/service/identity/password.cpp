/*
 * Hashes and verifies passwords in libsodium's crypto_pwhash string form, which carries its own
 * salt and limits. It also checks new passwords against the sign-up policy.
 */
#include "service/identity/password.h"

#include <sodium.h>

#include <stdexcept>
#include <string_view>

namespace korvel::service::password {

std::string hash(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("out of memory while hashing a password");
    }
    return out;
}

bool verify(const std::string& stored_hash, const std::string& password) {
    return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

void verify_nothing(const std::string& password) {
    // The decoy is hashed once, on first use. Each later call verifies against it, spending one
    // verification's time whatever the outcome.
    static const std::string decoy = hash("decoy password that matches nothing");
    verify(decoy, password);
}

std::string policy_failure(const std::string& password) {
    constexpr std::string_view symbols = "!@#$%^&*()_+-=[]{};':\"\\|,.<>/?";
    bool digit = false, upper = false, lower = false, symbol = false;
    std::size_t characters = 0;
    for (unsigned char c : password) {
        // Counts UTF-8 code points, not bytes: continuation bytes (10xxxxxx) are skipped, so "Ä"
        // counts once. The class checks look only at ASCII characters.
        if ((c & 0xC0) != 0x80) {
            ++characters;
        }
        digit |= c >= '0' && c <= '9';
        upper |= c >= 'A' && c <= 'Z';
        lower |= c >= 'a' && c <= 'z';
        symbol |= symbols.find(static_cast<char>(c)) != std::string_view::npos;
    }
    // The checks run in this order, and only the first missing rule is reported.
    if (characters < 8) {
        return "Password not long enough";
    }
    if (!digit) {
        return "Password must have numeric characters";
    }
    if (!upper) {
        return "Password must have uppercase characters";
    }
    if (!lower) {
        return "Password must have lowercase characters";
    }
    if (!symbol) {
        return "Password must have symbol characters";
    }
    return {};
}

} // namespace korvel::service::password
