#pragma once

#include "result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::extraction {

enum class DocumentTypeGroup { Generic, Eslog, V1, Minimax };

// The same order of tests as the review uses to choose its layout, so the names match it.
DocumentTypeGroup document_type_group(std::string_view document_type_name);

// The names a document type gives the canonical fields, in the order of its review layout;
// canonical fields it has no key for are still sent under their canonical name, after these.
struct NamedField {
    FieldKey key;
    std::string name;
};
std::vector<NamedField> field_names(DocumentTypeGroup group);

// Only these groups carry a VAT breakdown.
bool has_vat_breakdown(DocumentTypeGroup group);

// The canonical field a name of any layout stands for, the canonical names included: a confirmed
// invoice may come back under the names of whichever layout reviewed it.
std::optional<FieldKey> field_key_of(std::string_view name);
// The same for the cells of a line item.
std::optional<LineKey> line_key_of(std::string_view name);

} // namespace korvel::extraction
