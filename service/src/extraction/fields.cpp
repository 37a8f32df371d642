/*
 * Two entry points over the laid-out pages. One fills a result's fields by running the field
 * finder. The other takes values already known and looks for them in every phrase of every page,
 * so they get a box. Matching depends on the field's type: amounts compare by their normalised
 * amount text, dates and VAT ids by their parsed form, and other text by a substring check that
 * ignores spaces and case.
 */
#include "fields.h"

#include "field_finder.h"
#include "parse.h"

#include <cctype>
#include <optional>

namespace korvel::extraction {

void find_fields(const std::vector<PageLines>& pages, ExtractionResult& result) {
    // A result with no fields gets the empty field set first, so the finder has a field list to
    // write its chosen values into.
    if (result.fields.empty())
        result.fields = empty_fields();
    FieldFinder(pages, result).run();
}

void locate_values(const std::vector<PageLines>& pages, ExtractionResult& result) {
    // True when a, with spaces removed and upper-cased, occurs inside b treated the same way. For
    // example, "Ab 12" matches the phrase "AB12 d.o.o.". An a made only of spaces never matches.
    auto same = [](const std::string& a, const std::string& b) {
        std::string x, y;
        for (char c : a)
            if (c != ' ')
                x += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char c : b)
            if (c != ' ')
                y += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return !x.empty() && y.find(x) != std::string::npos;
    };
    for (auto& field : result.fields) {
        const auto type = field_info(field.key).type;
        for (auto& value : field.values) {
            if (!value.value)
                continue;
            const std::string& v = *value.value;
            std::optional<Box> found;
            for (const auto& page : pages)
                for (const auto& line : page.lines)
                    for (const auto& p : line.phrases) {
                        // Amounts stand in many places; the last one is the total at the foot.
                        if (found && type != DataType::Number)
                            break;
                        bool hit = false;
                        Box box = p.box;
                        // Each word is tried alone so the box is the word's own. When several
                        // words of the phrase match, the last one's box is kept. Only when no word
                        // matches is the whole phrase parsed, which catches an amount OCR split
                        // over two words, boxed by the phrase.
                        if (type == DataType::Number) {
                            for (const auto& w : p.words) {
                                auto a = parse_amount(w.text);
                                if (a && amount_text(*a) == v) {
                                    hit = true;
                                    box = Box{w.x, w.y, w.width, w.height, page.index};
                                }
                            }
                            if (!hit) {
                                auto a = parse_amount(p.text);
                                hit = a && amount_text(*a) == v;
                            }
                        } else if (type == DataType::Date) {
                            hit = parse_date(p.text) == v;
                        } else if (type == DataType::VatId) {
                            hit = find_vat_id(p.text) == v;
                        } else {
                            // Values under three characters are not searched for.
                            hit = v.size() >= 3 && same(v, p.text);
                        }
                        // For amounts each later hit overwrites found, so the last occurrence's
                        // box wins. Other types keep their first hit, because the loop stops once
                        // found is set.
                        if (hit)
                            found = box;
                    }
            if (found)
                value.box = *found;
        }
    }
}

} // namespace korvel::extraction
