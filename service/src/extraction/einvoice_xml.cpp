/*
 * Parses invoice XML with libxml2 and answers path queries written in plain element names.
 * local_steps rewrites each name step into a local-name test, and nodes evaluates the result with
 * XPath from the root or a given node. text takes the first selected node with non-blank content
 * and collapses its white space, and first_text tries a list of paths in order. The constructor
 * leaves the document and its XPath context either both set or both released, and every query
 * checks the document first.
 */
#include "einvoice_xml.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cctype>

namespace korvel::extraction {

namespace {

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// "a/b[@c='x']/d" becomes "*[local-name()='a']/*[local-name()='b'][@c='x']/...": literals and
// attribute names stay as written, function calls keep their names.
std::string local_steps(std::string_view path) {
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        const char c = path[i];
        // A quoted literal is copied as written up to its closing quote, or to the end when none
        // follows, so a value like 'VAT' is never rewritten.
        if (c == '\'') {
            const auto end = path.find('\'', i + 1);
            const auto stop = end == std::string_view::npos ? path.size() : end + 1;
            out += path.substr(i, stop - i);
            i = stop;
        } else if (c == '@' || name_char(c)) {
            size_t j = i + 1;
            while (j < path.size() && (name_char(path[j]) || path[j] == '-'))
                ++j;
            const auto name = path.substr(i, j - i);
            const bool function = j < path.size() && path[j] == '(';
            // Attribute names, function names such as not( and numbers stay as they are; only
            // element names become *[local-name()='…'] steps.
            if (c == '@' || function || std::isdigit(static_cast<unsigned char>(c)))
                out += name;
            else
                out += "*[local-name()='" + std::string(name) + "']";
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Leading and trailing blanks vanish because a blank is written only before a following character
// and only once something has been written: "  A \n B " becomes "A B".
std::string collapsed(const std::string& s) {
    std::string out;
    bool blank = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

} // namespace

struct XmlDocument::Context {
    xmlXPathContext* xpath = nullptr;
    ~Context() { xmlXPathFreeContext(xpath); }
};

XmlDocument::XmlDocument(std::string_view bytes) {
    // The file comes from outside: nothing is fetched, no entity is expanded, no DTD loaded.
    doc_ = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "invoice.xml", nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc_)
        return;
    context_ = std::make_unique<Context>();
    context_->xpath = xmlXPathNewContext(doc_);
    // A document without a root element counts as unparsed, so parsed() is false and every query
    // returns nothing.
    if (!context_->xpath || !xmlDocGetRootElement(doc_)) {
        context_.reset();
        xmlFreeDoc(doc_);
        doc_ = nullptr;
    }
}

XmlDocument::~XmlDocument() {
    // The context points into the document, so it is freed first.
    context_.reset();
    if (doc_)
        xmlFreeDoc(doc_);
}

std::string XmlDocument::root_name() const {
    return doc_ ? reinterpret_cast<const char*>(xmlDocGetRootElement(doc_)->name) : "";
}

std::string XmlDocument::root_namespace() const {
    const xmlNode* root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
    return root && root->ns && root->ns->href ? reinterpret_cast<const char*>(root->ns->href) : "";
}

std::vector<xmlNode*> XmlDocument::nodes(std::string_view path, xmlNode* at) const {
    std::vector<xmlNode*> out;
    if (!doc_)
        return out;
    // Relative paths start from this node, while paths starting with / or // ignore it. The nodes
    // returned belong to the document and stay usable as long as it lives.
    context_->xpath->node = at ? at : xmlDocGetRootElement(doc_);
    const auto xpath = local_steps(path);
    xmlXPathObject* found =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context_->xpath);
    if (found && found->nodesetval)
        for (int i = 0; i < found->nodesetval->nodeNr; ++i)
            out.push_back(found->nodesetval->nodeTab[i]);
    xmlXPathFreeObject(found);
    return out;
}

std::optional<std::string> XmlDocument::text(std::string_view path, xmlNode* at) const {
    for (auto* node : nodes(path, at)) {
        xmlChar* content = xmlNodeGetContent(node);
        if (!content)
            continue;
        auto s = collapsed(reinterpret_cast<const char*>(content));
        xmlFree(content);
        // A node whose text is only white space is passed over so the next match is tried.
        if (!s.empty())
            return s;
    }
    return std::nullopt;
}

std::optional<std::string> XmlDocument::first_text(const std::vector<std::string>& paths,
                                                   xmlNode* at) const {
    for (const auto& path : paths)
        if (auto found = text(path, at))
            return found;
    return std::nullopt;
}

} // namespace korvel::extraction
