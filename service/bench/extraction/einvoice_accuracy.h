#pragma once

#include "scoring.h"

namespace korvel::bench {

// Header fields of published electronic invoices against what their XML says (read by the
// tests' own XPath): the official EN 16931 examples, each read bare and attached to a PDF, and
// the ZUGFeRD 1.0 files of several producers read with their attachment.
struct EinvoiceAccuracy {
    corpus::Score official;
    int official_readings = 0;
    corpus::Score zugferd1_attached;
    int zugferd1_files = 0;
};
EinvoiceAccuracy measure_einvoice_accuracy();

} // namespace korvel::bench
