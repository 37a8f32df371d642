#include "checks.h"
#include "field_finder.h"
#include "parse.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace korvel::extraction {

namespace {

std::optional<std::string> with_legal_form(const std::string& text) {
    const auto& forms = language_data().group("legal_form");
    const auto folded = fold(text);
    for (const auto& f : forms) {
        const auto at = (" " + folded + " ").find(" " + f + " ");
        if (at == std::string::npos)
            continue;
        // Cut the original text after the legal form.
        std::string acc;
        std::string out;
        std::istringstream words(text);
        std::string w;
        while (words >> w) {
            if (!out.empty())
                out += ' ';
            out += w;
            const auto fw = fold(w);
            if (!fw.empty())
                acc += (acc.empty() ? "" : " ") + fw;
            if (acc.size() >= at + f.size())
                break;
        }
        while (!out.empty() && (out.back() == ',' || out.back() == ';'))
            out.pop_back();
        return out;
    }
    return std::nullopt;
}

// A party's name as written after a label: without the label's colon, never a label
// itself ("Name:") nor an id or a date.
std::optional<std::string> name_text(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.front() == ':' || t.front() == ' ' || t.front() == '-'))
        t.erase(0, 1);
    // "Name: Acme Ltd", "Firma: Acme GmbH": a small label of its own before the name.
    const auto colon = t.find(": ");
    if (colon != std::string::npos && t.find(' ') >= colon)
        t = t.substr(colon + 2);
    if (t.size() < 2 || t.back() == ':' || find_vat_id(t) || parse_date(t))
        return std::nullopt;
    // "Lieferant GmbH" read as the label "Lieferant" leaves a legal form without a name.
    const auto& forms = language_data().group("legal_form");
    if (std::find(forms.begin(), forms.end(), fold(t)) != forms.end())
        return std::nullopt;
    return t;
}

} // namespace

bool FieldFinder::after_vat_id_label(const Line& line, const Phrase& p) const {
    for (size_t i = 0; i < line.phrases.size(); ++i)
        if (&line.phrases[i] == &p)
            return best_label(p).group == "vat_id" ||
                   (i > 0 && best_label(line.phrases[i - 1]).group == "vat_id");
    return false;
}

// The party label (supplier or buyer) a phrase belongs to, or "" for none near.
std::string FieldFinder::party_of(const Phrase& p, int page) const {
    const Spot* best = nullptr;
    const LabelMatch* best_match = nullptr;
    long best_d = 0;
    for (const auto& [spot, match] : labels_) {
        if (match.group != "supplier_party" && match.group != "buyer_party")
            continue;
        if (spot.page->index != page)
            continue;
        const auto& a = spot.phrase().box;
        const long dy = p.box.y - a.y;
        if (dy < -10 || dy > 520)
            continue;
        const long dx = std::labs(static_cast<long>(p.box.x) - a.x);
        if (dx > 900)
            continue;
        const long d = dy + 2 * dx;
        if (!best || d < best_d) {
            best = &spot;
            best_match = &match;
            best_d = d;
        }
    }
    return best ? best_match->group : "";
}

void FieldFinder::parties() {
    using K = FieldKey;
    std::vector<Candidate> supplier, buyer;
    for (const auto& page : pages_)
        for (const auto& line : page.lines)
            for (const auto& p : line.phrases) {
                auto id = find_vat_id(p.text);
                if (!id)
                    continue;
                // An id whose check digits fail is believed only after its label, where
                // the page says plainly what it is.
                const double score = (vat_id_valid(*id)             ? 0.95
                                      : after_vat_id_label(line, p) ? 0.6
                                                                    : 0.3) *
                                     trust(p);
                // An id under a buyer heading is the buyer's; any other is the supplier's
                // (letterheads and footers carry no heading).
                auto& list = party_of(p, page.index) == "buyer_party" ? buyer : supplier;
                list.push_back(Candidate{*id, p.box, score});
            }
    // The same id seen several times is one candidate, not a rival.
    auto sup = choose(supplier), buy = choose(buyer);
    if (sup && buy && sup->value == buy->value)
        sup.reset(), buy.reset();
    set(K::SupplierVatId, sup);
    set(K::BuyerVatId, buy);
    supplier_name();
    set(K::BuyerName, choose(names_of_party("buyer_party")));
}

// The legal names beside the supplier's VAT id: on its line, or in the lines just above
// it in its column, as a letterhead or a footer stacks name, address and id.
std::vector<Candidate> FieldFinder::names_beside_vat_id() const {
    std::vector<Candidate> out;
    const auto& field = result_.field(FieldKey::SupplierVatId);
    if (field.values.empty() || !field.values.front().box.located())
        return out;
    const Box id = field.values.front().box;
    for (const auto& page : pages_) {
        if (page.index != id.page)
            continue;
        for (const auto& line : page.lines) {
            const int above = id.y - line.box.y;
            const bool same_line = above < id.height && above > -id.height;
            if (!same_line && (above < 0 || above > id.height * 6))
                continue;
            for (const auto& p : line.phrases) {
                if (!same_line && std::abs(p.box.x - id.x) > id.height * 8)
                    continue;
                if (auto name = with_legal_form(p.text))
                    if (auto plain = name_text(*name))
                        out.push_back(Candidate{*plain, p.box, 0.9 * trust(p)});
            }
        }
    }
    return out;
}

// The legal names in the block under a party's heading, in its column: a block may open
// with a number or a contact before the name ("GLN 4333741000005", "Name:").
std::vector<Candidate> FieldFinder::names_under_heading(const std::string& party) const {
    const std::string other = party == "supplier_party" ? "buyer_party" : "supplier_party";
    std::vector<Candidate> out;
    for (const auto& [spot, match] : labels_) {
        if (match.group != party)
            continue;
        const auto& heading = spot.phrase();
        const auto& line = spot.page->lines[spot.line];
        const int tall = std::max(heading.box.height, 20);
        const int right = spot.index + 1 < line.phrases.size() ? line.phrases[spot.index + 1].box.x
                                                               : spot.page->width;
        int bottom = heading.box.y + heading.box.height;
        for (size_t l = spot.line + 1; l < spot.page->lines.size() && l <= spot.line + 6; ++l) {
            const auto& below = spot.page->lines[l];
            // The block ends at a gap or at the next party's heading.
            if (below.box.y - bottom > tall * 3 ||
                std::any_of(below.phrases.begin(), below.phrases.end(), [&](const Phrase& p) {
                    return p.box.x < right && best_label(p).group == other;
                }))
                break;
            bottom = below.box.y + below.box.height;
            for (const auto& p : below.phrases)
                if (p.box.x >= heading.box.x - tall && p.box.x < right)
                    if (auto name = with_legal_form(p.text))
                        if (auto plain = name_text(*name))
                            out.push_back(Candidate{*plain, p.box, 0.95 * trust(p)});
        }
    }
    return out;
}

// The party's names under its heading and after its label; a text without a legal form is
// less likely the name.
std::vector<Candidate> FieldFinder::names_of_party(const std::string& party) const {
    std::vector<Candidate> cands = names_under_heading(party);
    for (const auto& c : labelled(party, name_text)) {
        auto named = with_legal_form(c.value);
        cands.push_back(
            Candidate{named ? *named : c.value, c.box, named ? c.score : c.score * 0.6});
    }
    return cands;
}

// A long legal name breaks over two lines with its legal form on the second ("MVM Musterhafter
// / Versicherungsverein Musterstadt a.G."): the line above, opening the block in the name's
// column with words only, no label and no legal form of its own, is the name's start
// (with a space after it), else "".
std::string FieldFinder::name_begun_above(const PageLines& page, size_t l, const Phrase& p) const {
    if (l == 0) {
        return "";
    }
    const int tall = std::max(p.box.height, 20);
    // The phrase of line `at` that stands right above `below`, in its column.
    const auto over = [&](size_t at, const Phrase& below) -> const Phrase* {
        for (const auto& q : page.lines[at].phrases) {
            if (std::abs(q.box.x - below.box.x) <= tall &&
                below.box.y - (q.box.y + q.box.height) < tall) {
                return &q;
            }
        }
        return nullptr;
    };
    const Phrase* above = over(l - 1, p);
    if (!above || (l >= 2 && over(l - 2, *above)) || is_label(*above) ||
        with_legal_form(above->text)) {
        return "";
    }
    const auto& t = above->text;
    if (std::any_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        t.back() == ':' || t.back() == ',') {
        return "";
    }
    return t + " ";
}

void FieldFinder::supplier_name() {
    // The legal name beside the supplier's VAT id is the party's own; a name under the heading
    // whose block does not hold that id is a branch's or a trade name.
    const auto under = names_under_heading("supplier_party");
    if (const auto legal = choose(names_beside_vat_id()))
        if (!under.empty() && std::none_of(under.begin(), under.end(), [&](const Candidate& c) {
                return c.value == legal->value;
            })) {
            set(FieldKey::SupplierName, legal);
            return;
        }
    std::vector<Candidate> cands = names_of_party("supplier_party");
    // Without a heading the supplier is the party of the VAT id that is not the buyer's:
    // its legal name stands beside that id, wherever a brand or logo stands at the top.
    if (cands.empty())
        cands = names_beside_vat_id();
    if (cands.empty() && !pages_.empty()) {
        // Nor that: the first company on the first page outside a buyer's block.
        const auto& page = pages_.front();
        for (size_t l = 0; l < page.lines.size(); ++l) {
            for (const auto& p : page.lines[l].phrases) {
                if (party_of(p, page.index) == "buyer_party")
                    continue;
                if (auto name = with_legal_form(p.text)) {
                    cands.push_back(
                        Candidate{name_begun_above(page, l, p) + *name, p.box, 0.85 * trust(p)});
                    set(FieldKey::SupplierName, choose(cands));
                    return;
                }
            }
        }
    }
    set(FieldKey::SupplierName, choose(cands));
}

} // namespace korvel::extraction
