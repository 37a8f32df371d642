#pragma once

#include <string>

namespace korvel::service::password {

// Argon2id with libsodium's interactive limits.
std::string hash(const std::string& password);
bool verify(const std::string& stored_hash, const std::string& password);
// Spends the time of one verification, so unknown accounts answer as slowly as known ones.
void verify_nothing(const std::string& password);

// The client's `password` rule: at least 8 characters, a digit, an A-Z, an a-z and a symbol.
// Empty when the password passes, otherwise what is missing.
std::string policy_failure(const std::string& password);

} // namespace korvel::service::password
