/*
 * Compiles an XSD schema file with libxml2 and validates XML documents against it. The compiled
 * schema sits behind the Compiled struct and is only read after construction. Each problems() call
 * makes its own validation context. Both compiling and validating route libxml2's structured
 * errors through collect into a vector of "line N: message" strings, and eslog() builds one shared
 * instance on first use.
 */
#include "documents/xml_schema.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <stdexcept>

namespace korvel::documents {

struct XmlSchema::Compiled {
    xmlSchemaPtr schema = nullptr;
    ~Compiled() { xmlSchemaFree(schema); }
};

namespace {

// libxml2 structured-error callback; sink is the vector registered alongside it. Trailing newlines
// are stripped, and a missing message becomes "invalid".
void collect(void* sink, xmlErrorPtr error) {
    auto* problems = static_cast<std::vector<std::string>*>(sink);
    std::string message = error->message ? error->message : "invalid";
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    problems->push_back("line " + std::to_string(error->line) + ": " + message);
}

} // namespace

XmlSchema::XmlSchema(const std::string& path) : compiled_(std::make_unique<Compiled>()) {
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(path.c_str());
    if (!parser) {
        throw std::runtime_error("cannot read the schema " + path);
    }
    std::vector<std::string> problems;
    xmlSchemaSetParserStructuredErrors(parser, collect, &problems);
    compiled_->schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (!compiled_->schema) {
        throw std::runtime_error("cannot compile the schema " + path +
                                 (problems.empty() ? "" : ": " + problems.front()));
    }
}

// Defined here, where Compiled is a complete type, as the unique_ptr deleter requires.
XmlSchema::~XmlSchema() = default;

std::vector<std::string> XmlSchema::problems(std::string_view xml) const {
    std::vector<std::string> problems;
    // Parse errors are silenced and not collected, so an ill-formed document gets only the one
    // message below; XML_PARSE_NONET keeps the parser off the network.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!doc) {
        problems.emplace_back("the document is not well-formed XML");
        return problems;
    }
    // A fresh context per call is what lets threads share the one schema.
    xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(compiled_->schema);
    xmlSchemaSetValidStructuredErrors(context, collect, &problems);
    const int result = xmlSchemaValidateDoc(context, doc.get());
    xmlSchemaFreeValidCtxt(context);
    // A failed validation that reported nothing still yields an entry, so an empty result always
    // means valid.
    if (result != 0 && problems.empty()) {
        problems.emplace_back("the document does not match the schema");
    }
    return problems;
}

const XmlSchema& XmlSchema::eslog() {
    static const XmlSchema schema(KORVEL_ESLOG_SCHEMA);
    return schema;
}

} // namespace korvel::documents
