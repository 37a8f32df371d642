#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::documents {

// The lines of an XML document as a person would read them: indented one element a line when it
// can be parsed (electronic invoices often come as one long line), else as it was written.
std::vector<std::string> readable_xml_lines(std::string_view xml);

} // namespace korvel::documents
