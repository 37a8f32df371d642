#pragma once

#include "service/context.h"
#include "standins/oppis.h"

#include <filesystem>

namespace korvel::app {

// Fills an empty database with the demo organisation of `file`. Returns false when the
// database already holds tenants (the file is read only once).
bool seed_demo(service::Context& context, const std::filesystem::path& file);

// OpPIS's users of the demo file. OpPIS keeps them itself, so they are read at every start.
void load_oppis_users(standins::Oppis& oppis, const std::filesystem::path& file);

// Who can sign in, for the start-up message.
std::string demo_sign_in_help(const std::filesystem::path& file);

} // namespace korvel::app
