#pragma once

#include "invoice.h"

#include <optional>
#include <string>
#include <vector>

namespace korvel::corpus {

// What an electronic invoice says, read for the tests with namespace-qualified XPath string
// expressions (a road apart from the engine's): header fields in the engine's machine form,
// VAT rows and the number of lines. Nullopt when the XML is no invoice of a known syntax.
struct EinvoiceTruth {
    Truth truth;
    int line_count = 0;
};
std::optional<EinvoiceTruth> einvoice_truth(const std::string& xml);

// The header fields the truth covers; any of them the XML leaves out must stay empty.
const std::vector<FieldKey>& einvoice_header_keys();

// The bytes of the PDF's embedded file of that name, read with qpdf; empty when there is none.
std::string attached_file(const std::string& pdf, const std::string& name);

// Every file under `folder` (recursively) whose name ends with one of the extensions, any case,
// sorted by path.
std::vector<std::string> files_under(const std::string& folder,
                                     const std::vector<std::string>& extensions);
std::string read_file(const std::string& path);

} // namespace korvel::corpus
