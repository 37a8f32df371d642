/*
 * Compares one extraction result at a time with a sample's answer key and accumulates the counts.
 * add is called once per sample. It counts header fields by canonical name and VAT rows
 * separately, and keeps the last mismatch per field as an example. headers sums the per-field
 * tallies, and print lays out every tally as a table of percentages.
 */
#include "scoring.h"

#include <iomanip>
#include <sstream>

namespace korvel::corpus {

using extraction::field_info;

namespace {

// An answer key may break a long name over lines where the page does ("MVM Musterhafter\n
// Versicherungsverein ..."): a value agrees with it word for word.
std::string words_of(const std::string& text) {
    // Collapses runs of whitespace and line breaks into single spaces and drops leading and
    // trailing ones: "A\n  B " becomes "A B".
    std::istringstream in(text);
    std::string out;
    for (std::string w; in >> w;) {
        out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

} // namespace

void Score::add(const std::string& sample, const Truth& truth,
                const extraction::ExtractionResult& result) {
    // Only fields in the answer key are counted. Extra values in the result cost nothing.
    for (const auto& [key, want] : truth.fields) {
        const auto name = field_info(key).name;
        const auto got = result.value(key);
        auto& t = fields[name];
        if (!got) {
            ++t.empty;
        } else if (words_of(*got) == words_of(want)) {
            ++t.exact;
        } else {
            ++t.wrong;
            // Overwritten on each mismatch, so only the last wrong sample per field is kept.
            wrong_examples[name] = sample + ": got \"" + *got + "\", want \"" + want + "\"";
        }
    }
    // A true row counts as exact if any result row at its rate matches both base and VAT. That
    // wins even when another row at the same rate disagrees. Result rows at rates the key lacks
    // are ignored.
    for (const auto& row : truth.vat_rows) {
        bool found = false, contradicted = false;
        for (const auto& r : result.vat_rows) {
            if (r.rate != row.rate)
                continue;
            if (r.base == row.base && r.vat == row.vat)
                found = true;
            else
                contradicted = true;
        }
        if (found)
            ++vat_rows.exact;
        else if (contradicted)
            ++vat_rows.wrong;
        else
            ++vat_rows.empty;
    }
}

Tally Score::headers() const {
    Tally sum;
    for (const auto& [name, t] : fields) {
        sum.exact += t.exact;
        sum.empty += t.empty;
        sum.wrong += t.wrong;
    }
    return sum;
}

namespace {

void row(std::ostream& out, const std::string& name, const Tally& t) {
    // The divisor is at least 1, so an empty tally prints 0.0 % instead of dividing by zero. A
    // tally of 7 exact, 2 empty and 1 wrong prints 70.0 %, 20.0 % and 10.0 %.
    const double n = std::max(1, t.total());
    out << "  " << std::left << std::setw(20) << name << std::right << std::setw(6) << t.total()
        << std::setw(9) << std::fixed << std::setprecision(1) << 100.0 * t.exact / n << " %"
        << std::setw(8) << 100.0 * t.empty / n << " %" << std::setw(8) << 100.0 * t.wrong / n
        << " %\n";
}

} // namespace

void Score::print(std::ostream& out, const std::string& title) const {
    // The heading widths of 11 and 10 match each row's number widths of 9 and 8 plus the " %"
    // after them.
    out << title << "\n  " << std::left << std::setw(20) << "field" << std::right << std::setw(6)
        << "n" << std::setw(11) << "exact" << std::setw(10) << "empty" << std::setw(10) << "wrong"
        << "\n";
    for (const auto& [name, t] : fields)
        row(out, name, t);
    row(out, "all header fields", headers());
    row(out, "VAT rows", vat_rows);
    for (const auto& [name, example] : wrong_examples)
        out << "  wrong " << name << ": " << example << "\n";
}

} // namespace korvel::corpus
