#pragma once

#include "store/database.h"

#include <string>
#include <vector>

namespace korvel::store::billing_store {

// A received document as billing sees it: when it arrived and the PDF whose pages it is billed by.
struct BilledDocument {
    std::string created_at;
    int pages = 1;
};

// The tenant's documents that have a readable file, oldest first, with the pages an extraction
// worker counted in them (one when none was recorded).
std::vector<BilledDocument> documents_of(Connection& c, const std::string& tenant_id);

} // namespace korvel::store::billing_store
