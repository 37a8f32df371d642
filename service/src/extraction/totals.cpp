#include "checks.h"
#include "field_finder.h"
#include "parse.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>

namespace korvel::extraction {

namespace {

// "22 %", "9,5%", "DDV 22 %": a rate in percent written in the phrase.
std::optional<Amount> rate_in(const Phrase& p) {
    for (size_t i = 0; i < p.words.size(); ++i) {
        std::string w = p.words[i].text;
        bool percent = false;
        if (!w.empty() && w.back() == '%') {
            w.pop_back();
            percent = true;
        } else if (i + 1 < p.words.size() && p.words[i + 1].text.starts_with("%")) {
            percent = true;
        }
        if (!percent || w.empty())
            continue;
        if (auto a = parse_amount(w); a && a->e4 >= 0 && a->e4 <= 300000)
            return a;
    }
    return std::nullopt;
}

} // namespace

void FieldFinder::amounts() {
    using K = FieldKey;
    const auto nets = labelled_amounts("net_amount");
    const auto vats = labelled_amounts("vat_amount");
    const auto totals = labelled_amounts("total_amount");
    double best = 0;
    const Candidate *bn = nullptr, *bv = nullptr, *bt = nullptr;
    for (const auto& t : totals)
        for (const auto& n : nets)
            for (const auto& v : vats) {
                const auto ta = *parse_decimal(t.value), na = *parse_decimal(n.value),
                           va = *parse_decimal(v.value);
                if (!amounts_agree(Amount{na.e4 + va.e4}, ta))
                    continue;
                const double s = t.score + n.score + v.score;
                if (s > best) {
                    best = s;
                    bn = &n;
                    bv = &v;
                    bt = &t;
                }
            }
    if (bt) {
        for (auto [key, c] : {std::pair{K::NetAmount, bn}, std::pair{K::VatAmount, bv},
                              std::pair{K::TotalAmount, bt}}) {
            Candidate sure = *c;
            sure.score = std::max(sure.score, 0.98);
            set(key, sure);
        }
        return;
    }
    if (discounted(nets, vats, totals))
        return;
    // Without arithmetic that holds one of the three was misread: each waits for the VAT
    // rows to confirm it. Only a total that stands alone, with no net and VAT beside it to
    // contradict it, is kept without them when nothing rivals it.
    unconfirmed_nets_ = labelled("net_amount", amount);
    unconfirmed_vats_ = labelled("vat_amount", amount);
    unconfirmed_totals_ = labelled("total_amount", amount);
    if (unconfirmed_nets_.empty() || unconfirmed_vats_.empty())
        set(K::TotalAmount, choose(unconfirmed_totals_));
}

// A subtotal, a discount under it, the VAT and the total: the net the VAT was reckoned on
// is the subtotal less the discount, printed or not.
bool FieldFinder::discounted(const std::vector<Candidate>& subtotals,
                             const std::vector<Candidate>& vats,
                             const std::vector<Candidate>& totals) {
    const auto discounts = labelled_amounts("discount");
    for (const auto& t : totals)
        for (const auto& n : subtotals)
            for (const auto& d : discounts)
                for (const auto& v : vats) {
                    const Amount net{parse_decimal(n.value)->e4 -
                                     std::llabs(parse_decimal(d.value)->e4)};
                    if (!amounts_agree(Amount{net.e4 + parse_decimal(v.value)->e4},
                                       *parse_decimal(t.value)))
                        continue;
                    set(FieldKey::NetAmount, Candidate{amount_text(net), Box{}, 0.9});
                    set(FieldKey::VatAmount, v);
                    set(FieldKey::TotalAmount, t);
                    return true;
                }
    return false;
}

void FieldFinder::vat_rows() {
    std::map<long long, VatRow> rows; // by rate; a later row replaces an earlier one
    for (const auto& page : pages_)
        for (const auto& line : page.lines) {
            std::optional<Amount> rate;
            size_t after = 0;
            for (size_t i = 0; i < line.phrases.size() && !rate; ++i)
                if ((rate = rate_in(line.phrases[i])))
                    after = i;
            if (!rate)
                continue;
            std::vector<std::pair<Amount, Box>> found;
            for (size_t i = after; i < line.phrases.size(); ++i) {
                const auto& p = line.phrases[i];
                // The rate's own phrase may end in an amount: "DDV 22 %: 22,00".
                const std::string text =
                    i == after ? (p.words.size() > 1 ? p.words.back().text : "") : p.text;
                if (auto a = amount(text))
                    found.emplace_back(*parse_decimal(*a),
                                       i == after ? Box{p.words.back().x, p.words.back().y,
                                                        p.words.back().width, p.words.back().height,
                                                        page.index}
                                                  : p.box);
            }
            for (size_t b = 0; b < found.size(); ++b)
                for (size_t v = b + 1; v < found.size(); ++v) {
                    if (found[b].first.e4 == 0 && rate->e4 != 0)
                        continue;
                    if (!amounts_agree(vat_of(found[b].first, *rate), found[v].first))
                        continue;
                    rows[rate->e4] =
                        VatRow{amount_text(round_cents(*rate)), amount_text(found[b].first),
                               amount_text(found[v].first), found[v].second};
                    b = found.size();
                    break;
                }
        }
    std::vector<VatRow> out;
    long long base_sum = 0, vat_sum = 0;
    for (const auto& [rate, row] : rows) {
        out.push_back(row);
        base_sum += parse_decimal(row.base)->e4;
        vat_sum += parse_decimal(row.vat)->e4;
    }
    // Rows, each true to its rate, confirm the totals they add up to where one of the
    // totals was misread.
    if (!out.empty()) {
        const auto adding_up = [](const std::vector<Candidate>& cands, long long sum) {
            std::vector<Candidate> out;
            for (const auto& c : cands)
                if (amounts_agree(Amount{sum}, *parse_decimal(c.value)))
                    out.push_back(c);
            return choose(out);
        };
        const auto n = adding_up(unconfirmed_nets_, base_sum);
        const auto v = adding_up(unconfirmed_vats_, vat_sum);
        const auto t = adding_up(unconfirmed_totals_, base_sum + vat_sum);
        // Two of them agreeing with the rows outvote the third, and give it where it has
        // no label: the rows' sums are its value.
        if (int(n.has_value()) + int(v.has_value()) + int(t.has_value()) >= 2) {
            const auto summed = [](long long sum, const Box& box) {
                return Candidate{amount_text(Amount{sum}), box, 0.9};
            };
            set(FieldKey::NetAmount, n ? n : summed(base_sum, Box{}));
            set(FieldKey::VatAmount,
                v ? v : summed(vat_sum, out.size() == 1 ? out.front().box : Box{}));
            set(FieldKey::TotalAmount, t ? t : summed(base_sum + vat_sum, Box{}));
        }
    }
    const auto net = result_.value(FieldKey::NetAmount);
    const auto vat = result_.value(FieldKey::VatAmount);
    if (out.empty() && net && vat) {
        // One rate on the document that explains the totals makes the one row.
        const Amount n = *parse_decimal(*net), v = *parse_decimal(*vat);
        std::set<long long> rates;
        for (const auto& page : pages_)
            for (const auto& line : page.lines)
                for (const auto& p : line.phrases)
                    if (auto r = rate_in(p))
                        rates.insert(r->e4);
        std::vector<long long> fitting;
        for (auto r : rates)
            if (amounts_agree(vat_of(n, Amount{r}), v))
                fitting.push_back(r);
        if (fitting.size() == 1)
            out.push_back(VatRow{amount_text(round_cents(Amount{fitting[0]})), *net, *vat,
                                 result_.field(FieldKey::VatAmount).values[0].box});
        result_.vat_rows = out;
        return;
    }
    // Rows are kept only when they add up to the totals they belong to.
    if (net && vat) {
        if (!amounts_agree(Amount{base_sum}, *parse_decimal(*net)) ||
            !amounts_agree(Amount{vat_sum}, *parse_decimal(*vat)))
            out.clear();
    } else if (const auto total = result_.value(FieldKey::TotalAmount)) {
        if (!amounts_agree(Amount{base_sum + vat_sum}, *parse_decimal(*total)))
            out.clear();
    } else {
        out.clear();
    }
    result_.vat_rows = out;
}

// Totals in words the label files do not know: an amount, under it a line that names a rate
// with the amount that rate gives of it, under that their sum. Where no label speaks for them
// the arithmetic vouches for all three, when it picks out one such run on the document.
void FieldFinder::unlabelled_totals() {
    using K = FieldKey;
    if (result_.value(K::NetAmount) || result_.value(K::VatAmount) || result_.value(K::TotalAmount))
        return;
    const auto last_amount = [&](const Line& line) -> std::optional<Candidate> {
        if (line.phrases.empty())
            return std::nullopt;
        const auto& p = line.phrases.back();
        if (auto a = amount(p.text))
            return Candidate{*a, p.box, 0.9 * trust(p)};
        return std::nullopt;
    };
    std::optional<std::array<Candidate, 3>> found;
    std::optional<Amount> found_rate;
    for (const auto& page : pages_)
        for (size_t l = 0; l + 2 < page.lines.size(); ++l) {
            const auto net = last_amount(page.lines[l]), vat = last_amount(page.lines[l + 1]),
                       total = last_amount(page.lines[l + 2]);
            if (!net || !vat || !total)
                continue;
            std::optional<Amount> rate;
            for (const auto& p : page.lines[l + 1].phrases)
                if (!rate && &p != &page.lines[l + 1].phrases.back())
                    rate = rate_in(p);
            const Amount n = *parse_decimal(net->value), v = *parse_decimal(vat->value);
            if (!rate || rate->e4 == 0 || n.e4 == 0 || !amounts_agree(vat_of(n, *rate), v) ||
                !amounts_agree(Amount{n.e4 + v.e4}, *parse_decimal(total->value)))
                continue;
            if (found && found->at(2).value != total->value)
                return; // two runs that each add up: the page does not say which
            found = std::array<Candidate, 3>{*net, *vat, *total};
            found_rate = rate;
        }
    if (!found)
        return;
    set(K::NetAmount, found->at(0));
    set(K::VatAmount, found->at(1));
    set(K::TotalAmount, found->at(2));
    if (result_.vat_rows.empty())
        result_.vat_rows.push_back(VatRow{amount_text(round_cents(*found_rate)), found->at(0).value,
                                          found->at(1).value, found->at(1).box});
}

} // namespace korvel::extraction
