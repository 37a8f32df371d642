#pragma once

#include "invoice.h"

#include <string>
#include <vector>

namespace korvel::corpus {

// A hybrid invoice from another producer with its attachment stripped: a printed page nobody
// here drew, with the attached XML as its answer key.
struct HeldOutInvoice {
    std::string name; // the file's name
    std::string pdf;  // without its attachments
    Truth truth;      // the header fields the XML states and the page prints
};

// The hybrid (ZUGFeRD 1.0) invoices of a folder, read for their answer keys by XPath and
// stripped of their attachments.
std::vector<HeldOutInvoice> held_out_invoices(const std::string& folder);

// The PDF without its embedded files, as a printed invoice reaches us.
std::string without_attachments(const std::string& pdf);

} // namespace korvel::corpus
