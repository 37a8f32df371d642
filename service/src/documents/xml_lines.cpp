/*
 * Pretty-prints XML with libxml2 when it parses, then splits the text into non-empty lines with
 * trailing CRs removed. Input that cannot be parsed or dumped is split as it was written.
 */
#include "documents/xml_lines.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace korvel::documents {

std::vector<std::string> readable_xml_lines(std::string_view xml) {
    // Starts as the raw input, so a failed parse or dump leaves the original text to split.
    std::string text(xml);
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                          XML_PARSE_NOBLANKS),
        &xmlFreeDoc);
    if (doc) {
        xmlChar* formatted = nullptr;
        int size = 0;
        // The last argument 1 asks for indented output.
        xmlDocDumpFormatMemoryEnc(doc.get(), &formatted, &size, "UTF-8", 1);
        if (formatted) {
            text.assign(reinterpret_cast<const char*>(formatted), static_cast<std::size_t>(size));
            xmlFree(formatted);
        }
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines are dropped, e.g. "a\r\n\r\nb" gives "a" and "b".
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

} // namespace korvel::documents
