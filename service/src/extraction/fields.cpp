#include "fields.h"

#include "checks.h"
#include "language_data.h"
#include "parse.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace korvel::extraction {

namespace {

// Below this a candidate is not trusted and the field stays empty.
constexpr double kConfidenceFloor = 0.5;

struct Located {
    std::string text;
    Box box;
};

struct Candidate {
    std::string value;
    Box box;
    double score;
};

// Where a phrase sits: page, line and position in the line.
struct Spot {
    const PageLines* page;
    size_t line, index;
    const Phrase& phrase() const { return page->lines[line].phrases[index]; }
};

// OCR's word confidence lowers a candidate's score but does not sink it: Tesseract often
// doubts words it read right, and the checks that follow catch what it read wrong.
double trust(const Phrase& p) {
    return 0.6 + 0.4 * p.confidence;
}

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

struct LabelMatch {
    std::string group;
    size_t words = 0;  // of the phrase taken by the label
    size_t length = 0; // folded characters of the label, the longer the more specific
};

class Finder {
public:
    Finder(const std::vector<PageLines>& pages, ExtractionResult& result)
        : pages_(pages), result_(result), data_(language_data()) {
        for (const auto& page : pages_)
            for (size_t l = 0; l < page.lines.size(); ++l)
                for (size_t i = 0; i < page.lines[l].phrases.size(); ++i) {
                    // "Total" over a column of item amounts names the column, not the total.
                    if (item_columns(page.lines[l]).size() >= 3)
                        break;
                    Spot s{&page, l, i};
                    auto m = best_label(s.phrase());
                    if (!m.group.empty())
                        labels_.emplace_back(s, m);
                }
    }

    void run() {
        header_fields();
        amounts();
        vat_rows();
        parties();
        line_items();
    }

private:
    const std::vector<PageLines>& pages_;
    ExtractionResult& result_;
    const LanguageData& data_;
    std::vector<std::pair<Spot, LabelMatch>> labels_;
    // Nets and VAT read where the totals' arithmetic did not hold, until VAT rows confirm them.
    std::vector<Candidate> unconfirmed_nets_, unconfirmed_vats_, unconfirmed_totals_;

    static constexpr const char* kValueGroups[] = {"invoice_number",
                                                   "invoice_date",
                                                   "service_date",
                                                   "payment_due_date",
                                                   "net_amount",
                                                   "vat_amount",
                                                   "total_amount",
                                                   "iban",
                                                   "payment_reference",
                                                   "purpose_code",
                                                   "purchasing_order",
                                                   "delivery_note",
                                                   "vat_id",
                                                   "supplier_party",
                                                   "buyer_party",
                                                   "invoice_title",
                                                   "credit_note_title",
                                                   "discount"};

    // The most specific label the phrase starts with, over the groups that name values.
    LabelMatch best_label(const Phrase& p) const {
        LabelMatch best;
        for (const char* group : kValueGroups)
            for (const auto& label : data_.group(group)) {
                if (label.size() <= best.length)
                    break; // longest first
                if (p.folded != label && !p.folded.starts_with(label + " "))
                    continue;
                const size_t n = label_words(p, label);
                if (n == 0)
                    continue;
                best = LabelMatch{group, n, label.size()};
                break;
            }
        return best;
    }

    bool is_label(const Phrase& p) const { return !best_label(p).group.empty(); }

    // Whether a text is nothing but a label (so not a value).
    bool pure_label(const std::string& text) const {
        const auto folded = fold(text);
        for (const char* group : kValueGroups)
            for (const auto& label : data_.group(group))
                if (label == folded)
                    return true;
        return false;
    }

    // Texts that may hold a label's value, with the score of their position: the rest of the
    // label's phrase, the phrases right of it, the phrase below it.
    std::vector<std::pair<Located, double>> value_places(const Spot& s, size_t label_n) const {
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
        for (size_t l = s.line + 1; l < s.page->lines.size() && l <= s.line + 2; ++l) {
            const auto& below = s.page->lines[l];
            if (below.box.y - (p.box.y + p.box.height) > tall * 3)
                break;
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
            if (value.text.empty())
                continue;
            if (pure_label(value.text))
                continue;
            out.emplace_back(value, l == s.line + 1 ? 0.9 : 0.75);
            break;
        }
        return out;
    }

    // Each place that may hold the value of a label of the group, with its score.
    template <class Visit> void places_of(const std::string& group, Visit visit) const {
        for (const auto& [spot, match] : labels_) {
            if (match.group != group)
                continue;
            for (const auto& [place, score] : value_places(spot, match.words))
                visit(place, score * trust(spot.phrase()));
        }
    }

    template <class Read>
    std::vector<Candidate> labelled(const std::string& group, Read read) const {
        std::vector<Candidate> out;
        places_of(group, [&](const Located& place, double score) {
            if (auto v = read(place.text))
                out.push_back(Candidate{*v, place.box, score});
        });
        return out;
    }

    // Amounts as read and as they may have been printed where OCR misread a separator or a
    // digit; the repaired readings count a little less, and only the arithmetic takes them.
    std::vector<Candidate> labelled_amounts(const std::string& group) const {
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
    static std::optional<Candidate> choose(const std::vector<Candidate>& cands) {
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

    void set(FieldKey key, const std::optional<Candidate>& c) {
        if (c)
            result_.field(key).values = {FieldValue{c->value, c->box, std::min(c->score, 1.0)}};
    }

    static std::optional<std::string> identifier(const std::string& text) {
        std::string t = text;
        for (const char* prefix : {"št.", "Št.", "No.", "no.", "Nr.", "#", ":"})
            if (t.starts_with(prefix))
                t = t.substr(std::string(prefix).size());
        while (!t.empty() && (t.front() == ' ' || t.front() == ':'))
            t.erase(0, 1);
        while (!t.empty() && (t.back() == ' ' || t.back() == ',' || t.back() == '.'))
            t.pop_back();
        // OCR puts a space beside a dash or slash that the number does not have ("2026- 0042").
        for (const char* joint : {"- ", " -", "/ ", " /"})
            for (size_t at; (at = t.find(joint)) != std::string::npos;)
                t.erase(at + (joint[0] == ' ' ? 0 : 1), 1);
        if (t.empty() || t.size() > 30 || t.find(':') != std::string::npos)
            return std::nullopt;
        if (std::none_of(t.begin(), t.end(), [](char c) { return std::isdigit(c); }))
            return std::nullopt;
        // "RE-2015/504 von 08.10.2015", "2024-17 of 3 May 2024": the number before its date.
        if (const auto space = t.find(' '); space != std::string::npos &&
                                            std::count(t.begin(), t.end(), ' ') > 1 &&
                                            parse_date(t.substr(t.rfind(' ') + 1)))
            t.resize(space);
        if (std::count(t.begin(), t.end(), ' ') > 1)
            return std::nullopt;
        if (parse_date(t))
            return std::nullopt;
        if (t.find(',') != std::string::npos && parse_amount(t))
            return std::nullopt;
        return t;
    }

    void header_fields() {
        using K = FieldKey;
        auto number = labelled("invoice_number", identifier);
        for (const char* title : {"invoice_title", "credit_note_title"})
            for (auto c : labelled(title, identifier)) {
                c.score *= 0.85;
                number.push_back(c);
            }
        set(K::InvoiceNumber, choose(number));

        auto date = [](const std::string& t) { return parse_date(t); };
        auto dated = labelled("invoice_date", date);
        // "Rechnung Nr. 504 vom 08.10.2015": the date beside the number is the invoice's.
        for (const char* group : {"invoice_number", "invoice_title", "credit_note_title"})
            for (auto c : labelled(group, date)) {
                c.score *= 0.8;
                dated.push_back(c);
            }
        auto invoice = choose(dated);
        auto service = choose(labelled("service_date", date));
        auto due = choose(labelled("payment_due_date", date));
        // Dates that contradict each other are not trusted.
        if (invoice && due && due->value < invoice->value)
            due.reset();
        if (invoice && service && std::abs(days(invoice->value) - days(service->value)) > 400)
            service.reset();
        set(K::InvoiceDate, invoice);
        set(K::ServiceDate, service);
        set(K::PaymentDueDate, due);

        auto iban = labelled("iban", [](const std::string& t) { return find_iban(t); });
        for (const auto& c : anywhere([](const std::string& t) { return find_iban(t); }, 0.7))
            iban.push_back(c);
        set(K::Iban, choose(iban));

        auto reference = labelled("payment_reference",
                                  [](const std::string& t) { return find_payment_reference(t); });
        for (const auto& c :
             anywhere([](const std::string& t) { return find_payment_reference(t); }, 0.7))
            reference.push_back(c);
        set(K::PaymentReference, choose(reference));

        set(K::PurposeCode,
            choose(labelled("purpose_code", [](const std::string& t) -> std::optional<std::string> {
                if (t.size() == 4 && std::all_of(t.begin(), t.end(), [](char c) {
                        return std::isupper(static_cast<unsigned char>(c));
                    }))
                    return t;
                return std::nullopt;
            })));

        for (auto [key, group] : {std::pair{K::PurchasingOrder, "purchasing_order"},
                                  std::pair{K::DeliveryNote, "delivery_note"}})
            set(key, choose(labelled(group, identifier)));

        currency();
        document_kind();
    }

    template <class Read> std::vector<Candidate> anywhere(Read read, double score) const {
        std::vector<Candidate> out;
        for (const auto& page : pages_)
            for (const auto& line : page.lines)
                for (const auto& p : line.phrases)
                    if (auto v = read(p.text))
                        out.push_back(Candidate{*v, p.box, score});
        return out;
    }

    static long days(const std::string& iso) {
        const int y = std::stoi(iso.substr(0, 4)), m = std::stoi(iso.substr(5, 2)),
                  d = std::stoi(iso.substr(8, 2));
        return y * 372L + m * 31L + d;
    }

    void currency() {
        static const std::vector<std::pair<std::string, std::string>> kSigns = {
            {"EUR", "EUR"}, {"€", "EUR"},   {"USD", "USD"}, {"$", "USD"},   {"GBP", "GBP"},
            {"£", "GBP"},   {"CHF", "CHF"}, {"HRK", "HRK"}, {"HUF", "HUF"}, {"RSD", "RSD"},
            {"JPY", "JPY"}, {"AUD", "AUD"}, {"SEK", "SEK"}, {"DKK", "DKK"}, {"CZK", "CZK"},
            {"Kč", "CZK"},  {"PLN", "PLN"}, {"zł", "PLN"}};
        std::map<std::string, std::vector<Box>> seen;
        for (const auto& page : pages_)
            for (const auto& line : page.lines)
                for (const auto& p : line.phrases)
                    for (const auto& w : p.words)
                        for (const auto& [sign, code] : kSigns) {
                            const auto at = w.text.find(sign);
                            if (at == std::string::npos)
                                continue;
                            // A code must stand alone, a sign may touch the amount.
                            if (sign.size() == 3 &&
                                std::isupper(static_cast<unsigned char>(sign[0]))) {
                                const bool alone =
                                    (at == 0 ||
                                     !std::isalpha(static_cast<unsigned char>(w.text[at - 1]))) &&
                                    (at + 3 >= w.text.size() ||
                                     !std::isalpha(static_cast<unsigned char>(w.text[at + 3])));
                                if (!alone)
                                    continue;
                            }
                            seen[code].push_back(Box{w.x, w.y, w.width, w.height, page.index});
                            break;
                        }
        std::string top;
        size_t top_n = 0, second_n = 0;
        for (const auto& [code, boxes] : seen) {
            if (boxes.size() > top_n) {
                second_n = top_n;
                top_n = boxes.size();
                top = code;
            } else if (boxes.size() > second_n) {
                second_n = boxes.size();
            }
        }
        if (top_n == 0 || top_n < second_n * 2 + 1)
            return;
        set(FieldKey::Currency, Candidate{top, seen[top].back(), top_n >= 2 ? 0.95 : 0.7});
    }

    void document_kind() {
        bool invoice = false, credit = false;
        for (const auto& [spot, match] : labels_) {
            if (spot.page->index != 0)
                continue;
            if (match.group == "credit_note_title")
                credit = true;
            if (match.group == "invoice_title" || match.group == "invoice_number")
                invoice = true;
        }
        if (credit)
            set(FieldKey::DocumentKind, Candidate{"CREDIT_NOTE", Box{}, 0.9});
        else if (invoice)
            set(FieldKey::DocumentKind, Candidate{"INVOICE", Box{}, 0.9});
    }

    static std::optional<std::string> amount(const std::string& t) {
        auto a = parse_amount(t);
        if (!a)
            return std::nullopt;
        // Amounts of a total carry cents; a bare integer is more likely a rate or a count.
        if (t.find(',') == std::string::npos && t.find('.') == std::string::npos)
            return std::nullopt;
        return amount_text(*a);
    }

    void amounts() {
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
    bool discounted(const std::vector<Candidate>& subtotals, const std::vector<Candidate>& vats,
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

    struct RateOnLine {
        Amount rate;
        size_t phrase; // the phrase holding it
    };

    // "22 %", "9,5%", "DDV 22 %": a rate in percent written in the phrase.
    static std::optional<Amount> rate_in(const Phrase& p) {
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

    void vat_rows() {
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
                                                            p.words.back().width,
                                                            p.words.back().height, page.index}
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

    bool after_vat_id_label(const Line& line, const Phrase& p) const {
        for (size_t i = 0; i < line.phrases.size(); ++i)
            if (&line.phrases[i] == &p)
                return best_label(p).group == "vat_id" ||
                       (i > 0 && best_label(line.phrases[i - 1]).group == "vat_id");
        return false;
    }

    // The party label (supplier or buyer) a phrase belongs to, or "" for none near.
    std::string party_of(const Phrase& p, int page) const {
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

    void parties() {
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
    }

    static std::optional<std::string> with_legal_form(const std::string& text) {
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
    static std::optional<std::string> name_text(const std::string& text) {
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

    // The legal names beside the supplier's VAT id: on its line, or in the lines just above
    // it in its column, as a letterhead or a footer stacks name, address and id.
    std::vector<Candidate> names_beside_vat_id() const {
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

    // The legal names in the block under a supplier heading, in its column: a block may open
    // with a number or a contact before the name ("GLN 4333741000005", "Name:").
    std::vector<Candidate> names_under_heading() const {
        std::vector<Candidate> out;
        for (const auto& [spot, match] : labels_) {
            if (match.group != "supplier_party")
                continue;
            const auto& heading = spot.phrase();
            const auto& line = spot.page->lines[spot.line];
            const int tall = std::max(heading.box.height, 20);
            const int right = spot.index + 1 < line.phrases.size()
                                  ? line.phrases[spot.index + 1].box.x
                                  : spot.page->width;
            int bottom = heading.box.y + heading.box.height;
            for (size_t l = spot.line + 1; l < spot.page->lines.size() && l <= spot.line + 6; ++l) {
                const auto& below = spot.page->lines[l];
                // The block ends at a gap or at the next party's heading.
                if (below.box.y - bottom > tall * 3 ||
                    std::any_of(below.phrases.begin(), below.phrases.end(), [&](const Phrase& p) {
                        return p.box.x < right && best_label(p).group == "buyer_party";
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

    void supplier_name() {
        std::vector<Candidate> cands = names_under_heading();
        for (const auto& c : labelled("supplier_party", name_text)) {
            auto named = with_legal_form(c.value);
            cands.push_back(
                Candidate{named ? *named : c.value, c.box, named ? c.score : c.score * 0.6});
        }
        // Without a heading the supplier is the party of the VAT id that is not the buyer's:
        // its legal name stands beside that id, wherever a brand or logo stands at the top.
        if (cands.empty())
            cands = names_beside_vat_id();
        if (cands.empty() && !pages_.empty()) {
            // Nor that: the first company on the first page outside a buyer's block.
            const auto& page = pages_.front();
            for (const auto& line : page.lines)
                for (const auto& p : line.phrases) {
                    if (party_of(p, page.index) == "buyer_party")
                        continue;
                    if (auto name = with_legal_form(p.text)) {
                        cands.push_back(Candidate{*name, p.box, 0.85 * trust(p)});
                        set(FieldKey::SupplierName, choose(cands));
                        return;
                    }
                }
        }
        set(FieldKey::SupplierName, choose(cands));
    }

    // The item columns a line names as a table's header (description, quantity, price,
    // amount, rate), each once; a header has a description and an amount.
    std::vector<std::pair<LineKey, Box>> item_columns(const Line& line) const {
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
    void line_items() {
        for (const auto& page : pages_)
            for (size_t l = 0; l < page.lines.size(); ++l) {
                const auto columns = item_columns(page.lines[l]);
                if (columns.size() >= 3)
                    l = table_rows(page, l + 1, columns);
            }
    }

    size_t table_rows(const PageLines& page, size_t l,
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
                long best = -1000000;
                for (const auto& c : columns) {
                    const long left = std::max(p.box.x, c.second.x);
                    const long right = std::min(p.box.x + p.box.width, c.second.x + c.second.width);
                    const long centre = std::labs((p.box.x + p.box.width / 2L) -
                                                  (c.second.x + c.second.width / 2L));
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
                    if (key == LineKey::VatRate && !t.empty() && t.back() == '%')
                        t.pop_back();
                    if (auto a = parse_amount(t))
                        v = amount_text(*a);
                }
                if (v)
                    item.cells.push_back(LineItem::Cell{key, FieldValue{*v, cell.second, 0.9}});
            }
            std::sort(item.cells.begin(), item.cells.end(),
                      [](const auto& a, const auto& b) { return a.key < b.key; });
            result_.line_items.push_back(std::move(item));
        }
        return l;
    }
};

} // namespace

void find_fields(const std::vector<PageLines>& pages, ExtractionResult& result) {
    if (result.fields.empty())
        result.fields = empty_fields();
    Finder(pages, result).run();
}

void locate_values(const std::vector<PageLines>& pages, ExtractionResult& result) {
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
                            hit = v.size() >= 3 && same(v, p.text);
                        }
                        if (hit)
                            found = box;
                    }
            if (found)
                value.box = *found;
        }
    }
}

} // namespace korvel::extraction
