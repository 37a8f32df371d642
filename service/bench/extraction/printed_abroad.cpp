#include "printed_abroad.h"

#include "engine.h"
#include "held_out.h"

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
        if (r.value->recognition_type != "text")
            std::cerr << invoice.name << ": read as " << r.value->recognition_type << "\n";
        score.add(invoice.name, invoice.truth, *r.value);
    }
    return score;
}

} // namespace korvel::bench
