#pragma once

// How the searched texts of the invoice lists become statement parameters.

#include <optional>
#include <string>

namespace korvel::store::invoice_search {

// A LIKE pattern (with ESCAPE '\') finding `text` anywhere, its own % and _ taken literally.
std::string like_pattern(const std::string& text);

// A full-text query finding rows whose `column` holds every three-character part of `text`, or
// nullopt for a text of fewer than three characters, which a trigram index cannot narrow.
std::optional<std::string> trigram_query(const std::string& column, const std::string& text);

} // namespace korvel::store::invoice_search
