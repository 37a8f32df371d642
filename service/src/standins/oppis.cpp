/*
 * Keeps the set of OpPIS user e-mails behind a mutex; each address is lowercased before it is
 * stored or looked up.
 */
#include "standins/oppis.h"

#include <algorithm>
#include <cctype>

namespace korvel::standins {

namespace {
// Lowercases byte by byte, going through unsigned char so that bytes above 127 are valid arguments
// to tolower.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
} // namespace

bool Oppis::knows_user(const std::string& email) const {
    std::lock_guard lock(mutex_);
    return users_.count(lower(email)) > 0;
}

// Inserting an address that is already present, in any case, leaves the set unchanged.
void Oppis::add_user(const std::string& email) {
    std::lock_guard lock(mutex_);
    users_.insert(lower(email));
}

} // namespace korvel::standins
