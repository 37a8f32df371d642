/*
 * Finds tables of line items in the page lines and adds their rows to result_. line_items looks
 * for a header line through item_columns; table_rows then reads the lines below, putting each
 * phrase in the header column nearest in x. It stops at a line starting with a label, a line
 * lacking a description or amount cell, or one whose amount cannot be read.
 */
#include "field_finder.h"
#include "parse.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace korvel::extraction {

// The item columns a line names as a table's header (description, quantity, price,
// amount, rate), each once; a header has a description and an amount.
std::vector<std::pair<LineKey, Box>> FieldFinder::item_columns(const Line& line) const {
    // Each name's index is cast to LineKey, so this order must follow LineKey's values; kinds 0
    // and 3 are later read back as LineKey::Description and LineKey::Amount.
    static const char* kColumns[] = {"line_description", "line_quantity", "line_unit_price",
                                     "line_amount", "line_vat_rate"};
    std::vector<std::pair<LineKey, Box>> columns;
    std::set<int> kinds;
    for (const auto& p : line.phrases)
        for (int k = 0; k < 5; ++k) {
            const auto& labels = data_.group(kColumns[k]);
            if (kinds.contains(k) ||
                std::find(labels.begin(), labels.end(), p.folded) == labels.end())
                continue;
            columns.emplace_back(static_cast<LineKey>(k), p.box);
            kinds.insert(k);
            break;
        }
    if (!kinds.contains(0) || !kinds.contains(3))
        columns.clear();
    return columns;
}

// Tables of items: a header naming at least three of description, quantity, price and
// amount; rows below it until the totals.
void FieldFinder::line_items() {
    for (const auto& page : pages_)
        for (size_t l = 0; l < page.lines.size(); ++l) {
            const auto columns = item_columns(page.lines[l]);
            // The line that ended the rows comes back and the loop's ++l then passes over it, so
            // it is not tried as a header.
            if (columns.size() >= 3)
                l = table_rows(page, l + 1, columns);
        }
}

size_t FieldFinder::table_rows(const PageLines& page, size_t l,
                               const std::vector<std::pair<LineKey, Box>>& columns) {
    for (; l < page.lines.size(); ++l) {
        const auto& line = page.lines[l];
        if (!line.phrases.empty() && is_label(line.phrases.front()))
            return l;
        LineItem item;
        std::map<LineKey, std::pair<std::string, Box>> cells;
        for (const auto& p : line.phrases) {
            // The column whose header overlaps the phrase most, else the nearest.
            const std::pair<LineKey, Box>* home = nullptr;
            // Overlap scores its width, a miss minus the centre distance, so any overlap beats any
            // miss. Example: a phrase at 500..600 against headers at 520..640 and 300..400 scores
            // 80 and -200 and goes to the first.
            long best = -1000000;
            for (const auto& c : columns) {
                const long left = std::max(p.box.x, c.second.x);
                const long right = std::min(p.box.x + p.box.width, c.second.x + c.second.width);
                const long centre =
                    std::labs((p.box.x + p.box.width / 2L) - (c.second.x + c.second.width / 2L));
                const long s = right > left ? right - left : -centre;
                if (s > best)
                    best = s, home = &c;
            }
            auto& cell = cells[home->first];
            cell.first += (cell.first.empty() ? "" : " ") + p.text;
            cell.second = unite(cell.second, p.box);
        }
        const auto amount_cell = cells.find(LineKey::Amount);
        const auto desc = cells.find(LineKey::Description);
        // A line with no phrases has no cells and ends the table here.
        if (amount_cell == cells.end() || desc == cells.end())
            return l;
        const auto value = amount(amount_cell->second.first);
        if (!value)
            return l;
        for (const auto& [key, cell] : cells) {
            std::optional<std::string> v;
            if (key == LineKey::Description) {
                v = cell.first;
            } else {
                std::string t = cell.first;
                // A rate such as "22%" is parsed as "22"; a non-description cell that does not
                // parse as an amount is dropped.
                if (key == LineKey::VatRate && !t.empty() && t.back() == '%')
                    t.pop_back();
                if (auto a = parse_amount(t))
                    v = amount_text(*a);
            }
            // Each cell gets the fixed confidence 0.9.
            if (v)
                item.cells.push_back(LineItem::Cell{key, FieldValue{*v, cell.second, 0.9}});
        }
        std::sort(item.cells.begin(), item.cells.end(),
                  [](const auto& a, const auto& b) { return a.key < b.key; });
        result_.line_items.push_back(std::move(item));
    }
    return l;
}

} // namespace korvel::extraction
