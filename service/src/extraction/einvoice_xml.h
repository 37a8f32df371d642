#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::extraction {

// An XML document from outside, parsed without network access, DTD loading or entity
// expansion, and queried with paths written in plain element names: every step matches its
// local name, so the documents' namespaces and prefixes do not matter.
class XmlDocument {
public:
    explicit XmlDocument(std::string_view bytes);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    bool parsed() const { return doc_ != nullptr; }
    std::string root_name() const;
    std::string root_namespace() const;

    // The nodes a path selects, relative to `at` (the root when null).
    std::vector<xmlNode*> nodes(std::string_view path, xmlNode* at = nullptr) const;
    // The text of the first node the path selects that has any, runs of white space made one
    // blank and the ends trimmed.
    std::optional<std::string> text(std::string_view path, xmlNode* at = nullptr) const;
    // The first of the paths that gives a text.
    std::optional<std::string> first_text(const std::vector<std::string>& paths,
                                          xmlNode* at = nullptr) const;

private:
    xmlDoc* doc_ = nullptr;
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace korvel::extraction
