/*
 * Tests readable_xml_lines. XML that parses comes back re-serialized with one element per line, a
 * two-space indent per level and a declaration naming UTF-8. Text that fails to parse is split at
 * its line breaks instead: the CR of a CRLF is removed and empty lines are dropped.
 */
#include "documents/xml_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using korvel::documents::readable_xml_lines;

TEST(ReadableXmlLines, OneElementALineWhenItParsesElseAsWritten) {
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"one long line",
         R"(<?xml version="1.0"?><Invoice xmlns="urn:eslog:2.00"><M_INVOIC><D_1004>42</D_1004></M_INVOIC></Invoice>)",
         {R"(<?xml version="1.0" encoding="UTF-8"?>)", R"(<Invoice xmlns="urn:eslog:2.00">)",
          "  <M_INVOIC>", "    <D_1004>42</D_1004>", "  </M_INVOIC>", "</Invoice>"}},
        {"not XML at all", "<Invoice>\r\n<open\n\nend", {"<Invoice>", "<open", "end"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readable_xml_lines(c.xml), c.lines) << c.name;
    }
}
