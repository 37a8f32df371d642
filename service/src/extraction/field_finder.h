#pragma once

// What the files that find a document's fields share: the candidates they weigh, the labels
// read on the pages, and the finder, whose work each of those files does a part of.

#include "language_data.h"
#include "page.h"
#include "result.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::extraction {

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
double trust(const Phrase& p);

struct LabelMatch {
    std::string group;
    size_t words = 0;  // of the phrase taken by the label
    size_t length = 0; // folded characters of the label, the longer the more specific
};

class FieldFinder {
public:
    FieldFinder(const std::vector<PageLines>& pages, ExtractionResult& result);

    void run();

private:
    const std::vector<PageLines>& pages_;
    ExtractionResult& result_;
    const LanguageData& data_;
    std::vector<std::pair<Spot, LabelMatch>> labels_;
    // Nets and VAT read where the totals' arithmetic did not hold, until VAT rows confirm them.
    std::vector<Candidate> unconfirmed_nets_, unconfirmed_vats_, unconfirmed_totals_;

    // Labels and the places of their values (field_finder.cpp).
    LabelMatch best_label(const Phrase& p) const;
    bool is_label(const Phrase& p) const;
    bool pure_label(const std::string& text) const;
    std::vector<std::pair<Located, double>> value_places(const Spot& s, size_t label_n) const;
    template <class InColumn>
    std::optional<Located> column_foot(const Spot& s, size_t first, InColumn in_column) const;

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

    std::vector<Candidate> labelled_amounts(const std::string& group) const;
    template <class Read> std::vector<Candidate> anywhere(Read read, double score) const;
    static std::optional<Candidate> choose(const std::vector<Candidate>& cands);
    void set(FieldKey key, const std::optional<Candidate>& c);
    static std::optional<std::string> amount(const std::string& t);

    // Numbers, dates, payment data, currency and kind (header_fields.cpp).
    void header_fields();
    std::optional<Candidate> letter_date() const;
    void currency();
    void document_kind();

    // Net, VAT, total and the VAT rows (totals.cpp).
    void amounts();
    bool discounted(const std::vector<Candidate>& subtotals, const std::vector<Candidate>& vats,
                    const std::vector<Candidate>& totals);
    void vat_rows();
    void unlabelled_totals();

    // VAT ids and the parties' names (parties.cpp); `party` is "supplier_party" or
    // "buyer_party".
    bool after_vat_id_label(const Line& line, const Phrase& p) const;
    std::string party_of(const Phrase& p, int page) const;
    void parties();
    std::vector<Candidate> names_beside_vat_id() const;
    std::vector<Candidate> names_under_heading(const std::string& party) const;
    std::vector<Candidate> names_of_party(const std::string& party) const;
    std::string name_begun_above(const PageLines& page, size_t l, const Phrase& p) const;
    void supplier_name();

    // Tables of items (line_items.cpp).
    std::vector<std::pair<LineKey, Box>> item_columns(const Line& line) const;
    void line_items();
    size_t table_rows(const PageLines& page, size_t l,
                      const std::vector<std::pair<LineKey, Box>>& columns);
};

} // namespace korvel::extraction
