#include "field_finder.h"

#include "parse.h"

#include <algorithm>
#include <map>

namespace korvel::extraction {

namespace {

// Below this a candidate is not trusted and the field stays empty.
constexpr double kConfidenceFloor = 0.5;

Located words_from(const Phrase& p, size_t first, size_t last) {
    Located out;
    for (size_t i = first; i < last && i < p.words.size(); ++i) {
        if (!out.text.empty())
            out.text += ' ';
        out.text += p.words[i].text;
        out.box = unite(out.box, Box{p.words[i].x, p.words[i].y, p.words[i].width,
                                     p.words[i].height, p.box.page});
    }
    return out;
}

Located whole(const Phrase& p) {
    return Located{p.text, p.box};
}

// How many leading words of the phrase make up the label, or 0 when it does not start with it.
size_t label_words(const Phrase& p, const std::string& label) {
    std::string acc;
    for (size_t i = 0; i < p.words.size(); ++i) {
        const auto f = fold(p.words[i].text);
        if (f.empty()) {
            if (acc == label)
                return i;
            continue;
        }
        if (!acc.empty())
            acc += ' ';
        acc += f;
        if (acc == label)
            return i + 1;
        if (acc.size() >= label.size())
            return 0;
    }
    return 0;
}

constexpr const char* kValueGroups[] = {
    "invoice_number",   "invoice_date",      "service_date", "payment_due_date",  "net_amount",
    "vat_amount",       "total_amount",      "iban",         "payment_reference", "purpose_code",
    "purchasing_order", "delivery_note",     "vat_id",       "supplier_party",    "buyer_party",
    "invoice_title",    "credit_note_title", "discount"};

} // namespace

double trust(const Phrase& p) {
    return 0.6 + 0.4 * p.confidence;
}

FieldFinder::FieldFinder(const std::vector<PageLines>& pages, ExtractionResult& result)
    : pages_(pages), result_(result), data_(language_data()) {
    for (const auto& page : pages_)
        for (size_t l = 0; l < page.lines.size(); ++l) {
            // "Total" over a column of item amounts names the column, not the total.
            if (item_columns(page.lines[l]).size() >= 3)
                continue;
            for (size_t i = 0; i < page.lines[l].phrases.size(); ++i) {
                Spot s{&page, l, i};
                auto m = best_label(s.phrase());
                if (!m.group.empty())
                    labels_.emplace_back(s, m);
            }
        }
}

void FieldFinder::run() {
    header_fields();
    amounts();
    vat_rows();
    unlabelled_totals();
    parties();
    line_items();
}

// The most specific label the phrase starts with, over the groups that name values.
LabelMatch FieldFinder::best_label(const Phrase& p) const {
    LabelMatch best;
    for (const char* group : kValueGroups)
        for (const auto& label : data_.group(group)) {
            if (label.size() <= best.length)
                break; // longest first
            // Compared in place: this runs for every phrase against every language's labels.
            const bool starts = p.folded.size() > label.size() &&
                                p.folded.compare(0, label.size(), label) == 0 &&
                                p.folded[label.size()] == ' ';
            if (!starts && p.folded != label)
                continue;
            const size_t n = label_words(p, label);
            if (n == 0)
                continue;
            best = LabelMatch{group, n, label.size()};
            break;
        }
    return best;
}

bool FieldFinder::is_label(const Phrase& p) const {
    return !best_label(p).group.empty();
}

// Whether a text is nothing but a label (so not a value).
bool FieldFinder::pure_label(const std::string& text) const {
    const auto folded = fold(text);
    for (const char* group : kValueGroups)
        for (const auto& label : data_.group(group))
            if (label == folded)
                return true;
    return false;
}

// Texts that may hold a label's value, with the score of their position: the rest of the
// label's phrase, the phrases right of it, the phrase below it.
std::vector<std::pair<Located, double>> FieldFinder::value_places(const Spot& s,
                                                                  size_t label_n) const {
    std::vector<std::pair<Located, double>> out;
    const auto& p = s.phrase();
    if (label_n < p.words.size()) {
        auto rest = words_from(p, label_n, p.words.size());
        out.emplace_back(rest, 1.0);
        // "DDV 22 %: 22,00": the last word alone.
        if (p.words.size() - label_n > 1)
            out.emplace_back(words_from(p, p.words.size() - 1, p.words.size()), 0.9);
    }
    const auto& line = s.page->lines[s.line];
    double score = 0.95;
    for (size_t i = s.index + 1; i < line.phrases.size() && score > 0.6; ++i) {
        if (is_label(line.phrases[i]))
            break;
        out.emplace_back(whole(line.phrases[i]), score);
        score -= 0.25;
    }
    // Below: the next line or the one after, in the label's column, which reaches to the
    // next phrase of the label's line.
    const int tall = std::max(p.box.height, 20);
    const int column_left = p.box.x - tall;
    const int column_right =
        s.index + 1 < line.phrases.size() ? line.phrases[s.index + 1].box.x : s.page->width;
    const auto in_column = [&](const Line& below) {
        Located value;
        int last_right = -1;
        for (const auto& q : below.phrases)
            for (const auto& w : q.words) {
                const int centre = w.x + w.width / 2;
                if (w.x < column_left || centre >= column_right)
                    continue;
                if (last_right >= 0 && w.x - last_right > w.height * 11 / 10)
                    break;
                if (!value.text.empty())
                    value.text += ' ';
                value.text += w.text;
                value.box = unite(value.box, Box{w.x, w.y, w.width, w.height, p.box.page});
                last_right = w.x + w.width;
            }
        return value;
    };
    size_t first_below = 0;
    for (size_t l = s.line + 1; l < s.page->lines.size() && l <= s.line + 2; ++l) {
        const auto& below = s.page->lines[l];
        if (below.box.y - (p.box.y + p.box.height) > tall * 3)
            break;
        Located value = in_column(below);
        if (value.text.empty())
            continue;
        if (pure_label(value.text))
            continue;
        out.emplace_back(value, l == s.line + 1 ? 0.9 : 0.75);
        first_below = l;
        break;
    }
    if (first_below)
        if (auto foot = column_foot(s, first_below, in_column))
            out.emplace_back(*foot, 0.95);
    return out;
}

// A label heading a column of amounts, one a row (a VAT rate each, say), whose last amount is
// the sum of those above it: that sum is the column's value, as a table's foot row gives it.
template <class InColumn>
std::optional<Located> FieldFinder::column_foot(const Spot& s, size_t first,
                                                InColumn in_column) const {
    constexpr size_t kMostRows = 8;
    const int tall = std::max(s.phrase().box.height, 20);
    long long sum = 0;
    int rows = 0, last_y = s.page->lines[first].box.y;
    for (size_t l = first; l < s.page->lines.size() && l < first + kMostRows; ++l) {
        const auto& line = s.page->lines[l];
        if (line.box.y - last_y > tall * 3)
            break;
        const Located value = in_column(line);
        if (value.text.empty())
            continue;
        const auto a = parse_amount(value.text);
        if (!a)
            break;
        last_y = line.box.y;
        if (rows >= 2 && a->e4 == sum && sum != 0)
            return value;
        sum += a->e4;
        ++rows;
    }
    return std::nullopt;
}

// Amounts as read and as they may have been printed where OCR misread a separator or a
// digit; the repaired readings count a little less, and only the arithmetic takes them.
std::vector<Candidate> FieldFinder::labelled_amounts(const std::string& group) const {
    std::vector<Candidate> out;
    places_of(group, [&](const Located& place, double score) {
        const auto readings = amount_readings(place.text);
        for (size_t k = 0; k < readings.size(); ++k)
            if (auto v = amount(readings[k]))
                out.push_back(Candidate{*v, place.box, k == 0 ? score : score * 0.9});
    });
    return out;
}

// The value with the best score, when no other value comes close.
std::optional<Candidate> FieldFinder::choose(const std::vector<Candidate>& cands) {
    std::map<std::string, Candidate> best;
    for (const auto& c : cands) {
        auto it = best.find(c.value);
        if (it == best.end() || c.score > it->second.score)
            best[c.value] = c;
    }
    const Candidate* top = nullptr;
    const Candidate* second = nullptr;
    for (const auto& [v, c] : best) {
        if (!top || c.score > top->score) {
            second = top;
            top = &c;
        } else if (!second || c.score > second->score) {
            second = &c;
        }
    }
    if (!top || top->score < kConfidenceFloor)
        return std::nullopt;
    if (second && top->score - second->score < 0.05)
        return std::nullopt;
    return *top;
}

void FieldFinder::set(FieldKey key, const std::optional<Candidate>& c) {
    if (c)
        result_.field(key).values = {FieldValue{c->value, c->box, std::min(c->score, 1.0)}};
}

std::optional<std::string> FieldFinder::amount(const std::string& t) {
    auto a = parse_amount(t);
    if (!a)
        return std::nullopt;
    // Amounts of a total carry cents; a bare integer is more likely a rate or a count.
    if (t.find(',') == std::string::npos && t.find('.') == std::string::npos)
        return std::nullopt;
    return amount_text(*a);
}

} // namespace korvel::extraction
