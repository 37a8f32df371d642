/*
 * Converts extraction results and failures to and from JSON. to_json and result_from_json read and
 * write the full result, while record_json writes a different shape under a document type's own
 * field names, with VAT rows that have no boxes and may be left out. Field values and VAT rows
 * keep 0-based pages; text blocks are written 1-based and shifted back when read. Reading rebuilds
 * the fields from empty_fields and matches them by canonical name, so unknown names are skipped
 * and null values dropped.
 */
#include "result_json.h"

#include "document_types.h"

#include <set>

namespace korvel::extraction {

using nlohmann::json;

namespace {

// The offset is added only to a located box; an unlocated one stays at -1. For example, page 2
// with offset 1 is written as 3.
json box_members(const Box& box, int page_offset) {
    return json{{"x", box.x},
                {"y", box.y},
                {"width", box.width},
                {"height", box.height},
                {"page_number", box.located() ? box.page + page_offset : -1}};
}

// Missing members default to -1, so an absent box reads back as unlocated.
Box box_from(const json& j) {
    return Box{j.value("x", -1), j.value("y", -1), j.value("width", -1), j.value("height", -1),
               j.value("page_number", -1)};
}

json value_json(const FieldValue& v) {
    json j = box_members(v.box, 0);
    // A missing value is written as JSON null rather than being left out.
    j["value"] = v.value ? json(*v.value) : json(nullptr);
    j["confidence_score"] = v.confidence;
    return j;
}

FieldValue value_from(const json& j) {
    FieldValue v;
    // A non-string value, null included, leaves value empty; result_from_json then drops that
    // entry.
    if (j.contains("value") && j["value"].is_string())
        v.value = j["value"].get<std::string>();
    v.box = box_from(j);
    v.confidence = j.value("confidence_score", 0.0);
    return v;
}

json field_json(const std::string& name, const Field& field) {
    const auto& info = field_info(field.key);
    json values = json::array();
    for (const auto& v : field.values)
        values.push_back(value_json(v));
    // A field that was not found still has one value, whose value is null.
    if (values.empty())
        values.push_back(value_json(FieldValue{}));
    // data_type and multiple_values come from the key's FieldInfo even when name is a layout's own
    // name for the field.
    return json{{"name", name},
                {"data_type", data_type_name(info.type)},
                {"multiple_values", info.multiple},
                {"values", values}};
}

json line_item_json(const LineItem& item) {
    json row = json::array();
    for (const auto& cell : item.cells) {
        // Each cell becomes a single-valued field; Description is typed STRING and every other
        // line key NUMBER, whatever the cell holds.
        row.push_back(json{{"name", line_key_name(cell.key)},
                           {"data_type", cell.key == LineKey::Description ? "STRING" : "NUMBER"},
                           {"multiple_values", false},
                           {"values", json::array({value_json(cell.value)})}});
    }
    return row;
}

// Inverse of line_key_name; an unknown name throws std::invalid_argument, which aborts
// result_from_json.
LineKey line_key_from(const std::string& name) {
    for (auto k : {LineKey::Description, LineKey::Quantity, LineKey::UnitPrice, LineKey::Amount,
                   LineKey::VatRate})
        if (name == line_key_name(k))
            return k;
    throw std::invalid_argument("unknown line item field " + name);
}

json text_block_json(const TextBlock& b) {
    // Text blocks count pages from 1, unlike field values.
    json j = box_members(b.box, 1);
    j["value"] = b.text;
    json parsed = json::object();
    if (b.number)
        parsed["number"] = *b.number;
    if (b.vat_id)
        parsed["vat_id"] = *b.vat_id;
    if (b.date)
        parsed["date"] = *b.date;
    j["parsed_values"] = parsed;
    return j;
}

TextBlock text_block_from(const json& j) {
    TextBlock b;
    b.text = j.value("value", "");
    b.box = box_from(j);
    // Converts back to 0-based, so page_number 3 becomes page 2, while -1 stays unlocated.
    if (b.box.page > 0)
        b.box.page -= 1;
    // parsed_values must be present, since at() throws otherwise; each reading inside it is
    // optional.
    const auto& parsed = j.at("parsed_values");
    if (parsed.contains("number"))
        b.number = parsed["number"].get<double>();
    if (parsed.contains("vat_id"))
        b.vat_id = parsed["vat_id"].get<std::string>();
    if (parsed.contains("date"))
        b.date = parsed["date"].get<std::string>();
    return b;
}

// Unlike the rows written by to_json, these rows carry no box.
json vat_rows_json(const std::vector<VatRow>& rows) {
    json out = json::array();
    for (const auto& r : rows)
        out.push_back(json{{"percentage", r.rate}, {"net", r.base}, {"vat", r.vat}});
    return out;
}

json line_items_json(const std::vector<LineItem>& items) {
    json out = json::array();
    for (const auto& item : items)
        out.push_back(line_item_json(item));
    return out;
}

json text_blocks_json(const std::vector<TextBlock>& blocks) {
    json out = json::array();
    for (const auto& b : blocks)
        out.push_back(text_block_json(b));
    return out;
}

} // namespace

// Fields come out in result.fields order under their canonical names, and each VAT row nests its
// 0-based box.
json to_json(const ExtractionResult& result) {
    json fields = json::array();
    for (const auto& f : result.fields)
        fields.push_back(field_json(field_info(f.key).name, f));
    json rows = json::array();
    for (const auto& r : result.vat_rows)
        rows.push_back(json{{"percentage", r.rate},
                            {"net", r.base},
                            {"vat", r.vat},
                            {"box", box_members(r.box, 0)}});
    return json{{"recognition_type", result.recognition_type},
                {"page_count", result.page_count},
                {"fields", fields},
                {"vat_rates", rows},
                {"line_items", line_items_json(result.line_items)},
                {"text_blocks", text_blocks_json(result.text_blocks)},
                {"notes", result.notes}};
}

// Every member except notes is required, and at() throws when one is missing. Fields absent from
// the JSON stay empty.
ExtractionResult result_from_json(const json& j) {
    ExtractionResult r;
    r.recognition_type = j.at("recognition_type").get<std::string>();
    r.page_count = j.at("page_count").get<int>();
    r.fields = empty_fields();
    for (const auto& f : j.at("fields")) {
        const auto name = f.at("name").get<std::string>();
        // A name that matches no canonical field is ignored.
        for (auto& field : r.fields) {
            if (name != field_info(field.key).name)
                continue;
            for (const auto& v : f.at("values")) {
                auto value = value_from(v);
                // The null placeholders written by field_json are dropped here, so a field that
                // was not found reads back with no values.
                if (value.value)
                    field.values.push_back(std::move(value));
            }
        }
    }
    for (const auto& row : j.at("vat_rates"))
        r.vat_rows.push_back(
            VatRow{row.at("percentage"), row.at("net"), row.at("vat"), box_from(row.at("box"))});
    for (const auto& row : j.at("line_items")) {
        LineItem item;
        for (const auto& cell : row)
            item.cells.push_back(LineItem::Cell{line_key_from(cell.at("name")),
                                                value_from(cell.at("values").at(0))});
        r.line_items.push_back(std::move(item));
    }
    for (const auto& b : j.at("text_blocks"))
        r.text_blocks.push_back(text_block_from(b));
    // notes may be absent, which reads as no notes.
    r.notes = j.value("notes", std::vector<std::string>{});
    return r;
}

json to_json(const Failure& failure) {
    return json{{"kind", failure_kind_name(failure.kind)}, {"reason", failure.reason}};
}

Failure failure_from_json(const json& j) {
    const auto kind = j.at("kind").get<std::string>();
    for (auto k : {FailureKind::Unsupported, FailureKind::Corrupt, FailureKind::Encrypted,
                   FailureKind::TooLarge, FailureKind::TimeLimit, FailureKind::MemoryLimit,
                   FailureKind::Crashed})
        if (kind == failure_kind_name(k))
            return Failure{k, j.at("reason").get<std::string>()};
    // An unrecognised kind name becomes Crashed but keeps its reason.
    return Failure{FailureKind::Crashed, j.at("reason").get<std::string>()};
}

// The fields the group names come first, under the group's names; every key it does not name
// follows once under its canonical name.
json record_json(const ExtractionResult& result, std::string_view document_type_name) {
    const auto group = document_type_group(document_type_name);
    json fields = json::array();
    std::set<FieldKey> named;
    for (const auto& n : field_names(group)) {
        fields.push_back(field_json(n.name, result.field(n.key)));
        named.insert(n.key);
    }
    for (const auto& f : result.fields)
        if (!named.contains(f.key))
            fields.push_back(field_json(field_info(f.key).name, f));
    return json{
        {"recognition_type", result.recognition_type},
        {"received_details",
         {{"fields", fields},
          {"vat_rates", has_vat_breakdown(group) ? vat_rows_json(result.vat_rows) : json::array()},
          {"line_items", line_items_json(result.line_items)}}},
        {"text_blocks", text_blocks_json(result.text_blocks)},
        {"notes", result.notes}};
}

} // namespace korvel::extraction
