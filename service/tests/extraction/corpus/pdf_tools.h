#pragma once

#include <string>
#include <vector>

namespace korvel::corpus {

// The PDF with a file attached, as PDFs that carry an electronic invoice do.
std::string attach(const std::string& pdf, const std::string& name, const std::string& data);

// The PDF encrypted with a user password.
std::string encrypt(const std::string& pdf, const std::string& password);

// A PDF written object by object, for files no well-behaved writer makes. Objects are the
// bodies of "n 0 obj ... endobj", numbered from 1; object 1 must be the catalog.
std::string raw_pdf(const std::vector<std::string>& objects);

} // namespace korvel::corpus
