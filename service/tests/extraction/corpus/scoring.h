#pragma once

#include "invoice.h"
#include "result.h"

#include <map>
#include <ostream>
#include <string>

namespace korvel::corpus {

// Per-field tallies of a corpus run: exact, empty (not found) and wrong values.
struct Tally {
    int exact = 0, empty = 0, wrong = 0;
    int total() const { return exact + empty + wrong; }
};

struct Score {
    std::map<std::string, Tally> fields;               // by canonical name
    Tally vat_rows;                                    // one per true row
    std::map<std::string, std::string> wrong_examples; // field -> "sample: got X, want Y"

    void add(const std::string& sample, const Truth& truth,
             const extraction::ExtractionResult& result);
    Tally headers() const; // over every field
    void print(std::ostream& out, const std::string& title) const;
};

} // namespace korvel::corpus
