#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::documents {

// A compiled XML schema. Validation may run on many threads at once: each call has its own
// validation context over the shared, read-only schema.
class XmlSchema {
public:
    // Throws std::runtime_error when the schema cannot be read.
    explicit XmlSchema(const std::string& path);
    ~XmlSchema();
    XmlSchema(const XmlSchema&) = delete;
    XmlSchema& operator=(const XmlSchema&) = delete;

    // The problems found, each as "line N: message"; empty when the document is valid.
    std::vector<std::string> problems(std::string_view xml) const;

    // The official e-SLOG 2.0 invoice schema, read once.
    static const XmlSchema& eslog();

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

} // namespace korvel::documents
