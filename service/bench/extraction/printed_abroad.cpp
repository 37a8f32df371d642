/*
 * Scores extraction on held-out material: the held-out invoices of a folder, and generated samples
 * of the held-out layouts made from a seed. Each document goes through extraction::extract. A
 * failure is written to stderr with its reason and is left out of the score. A success is added,
 * with its truth, to the single Score that is returned.
 */
#include "printed_abroad.h"

#include "engine.h"
#include "held_out.h"
#include "sample.h"

#include <iostream>

namespace korvel::bench {

corpus::Score read_held_out_invoices(const std::string& folder) {
    corpus::Score score;
    for (const auto& invoice : corpus::held_out_invoices(folder)) {
        auto r = extraction::extract(invoice.pdf, invoice.name);
        if (!r) {
            std::cerr << invoice.name << ": " << r.failure->reason << "\n";
            continue;
        }
        // A result read by anything other than text recognition is still scored; it is only noted
        // on stderr.
        if (r.value->recognition_type != "text")
            std::cerr << invoice.name << ": read as " << r.value->recognition_type << "\n";
        score.add(invoice.name, invoice.truth, *r.value);
    }
    return score;
}

corpus::Score read_held_out_layouts(std::uint32_t seed, int per_layout) {
    corpus::Score score;
    // With per_layout 3 and four held-out styles this makes 12 samples, indexed 0 to 11 under the
    // same seed.
    const int n = per_layout * static_cast<int>(corpus::held_out_styles().size());
    for (int i = 0; i < n; ++i) {
        const auto s = corpus::make_held_out_sample(seed, i);
        if (auto r = extraction::extract(s.pdf, s.name))
            score.add(s.name, s.truth, *r.value);
        else
            std::cerr << s.name << ": " << r.failure->reason << "\n";
    }
    return score;
}

} // namespace korvel::bench
