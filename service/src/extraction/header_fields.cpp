/*
 * Finds the header fields: the document number, three dates, payment data, order and delivery
 * references, the currency and the document's kind. Most fields gather candidates at the places
 * beside their labels and add weaker ones from related labels or from any phrase. The choice is
 * left to choose, which keeps a field empty unless one value clearly leads. The dates are then
 * checked against each other. Currency is judged by counting signs over all words, and kind by the
 * labels of the first page.
 */
#include "field_finder.h"
#include "parse.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace korvel::extraction {

namespace {

// Reads a number from text after a label. It strips the listed prefixes in order, so "Nr.: 504"
// gives "504", trims spaces, colons and trailing punctuation, and rejoins a split dash or slash.
// It rejects text that is empty, over 30 characters, holds a colon or no digit, has more than two
// words, or reads as a date.
std::optional<std::string> identifier(const std::string& text) {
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
    // After the cut above, "RE-2015/504 von 08.10.2015" is "RE-2015/504". Text still of three or
    // more words is rejected.
    if (std::count(t.begin(), t.end(), ' ') > 1)
        return std::nullopt;
    if (parse_date(t))
        return std::nullopt;
    // A comma together with a valid amount marks a price such as "1.234,56". Numbers without a
    // comma pass even if they parse as amounts.
    if (t.find(',') != std::string::npos && parse_amount(t))
        return std::nullopt;
    return t;
}

// Places a YYYY-MM-DD date, read by character position, on a scale of 31-day months and 372-day
// years. Only differences between two such values are used.
long days(const std::string& iso) {
    const int y = std::stoi(iso.substr(0, 4)), m = std::stoi(iso.substr(5, 2)),
              d = std::stoi(iso.substr(8, 2));
    return y * 372L + m * 31L + d;
}

} // namespace

// Offers the whole text of every phrase on every page to read. Each hit gets the same fixed score,
// with no OCR trust or label position in it.
template <class Read> std::vector<Candidate> FieldFinder::anywhere(Read read, double score) const {
    std::vector<Candidate> out;
    for (const auto& page : pages_)
        for (const auto& line : page.lines)
            for (const auto& p : line.phrases)
                if (auto v = read(p.text))
                    out.push_back(Candidate{*v, p.box, score});
    return out;
}

void FieldFinder::header_fields() {
    using K = FieldKey;
    // Titles may carry the number too. They count at 0.85 of their place score, so a reading at a
    // number label outranks one from a title at the same kind of place.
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
    // With no clear labelled date, a written date at the letter's head is used.
    if (!invoice) {
        invoice = letter_date();
    }
    auto service = choose(labelled("service_date", date));
    auto due = choose(labelled("payment_due_date", date));
    // Dates that contradict each other are not trusted.
    if (invoice && due && due->value < invoice->value)
        due.reset();
    // ISO date strings compare in date order, so the due check above is a plain string comparison.
    // A service date about 400 days or more from the invoice date is dropped: 2024-01-15 against
    // 2025-03-01 gives 420 and is dropped.
    if (invoice && service && std::abs(days(invoice->value) - days(service->value)) > 400)
        service.reset();
    set(K::InvoiceDate, invoice);
    set(K::ServiceDate, service);
    set(K::PaymentDueDate, due);

    auto iban = labelled("iban", [](const std::string& t) { return find_iban(t); });
    // An IBAN found in any phrase also competes, at a fixed 0.7. The same IBAN read at its label
    // keeps its higher score, since choose keeps each value's best.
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
            // A purpose code is taken only when the whole place text is four upper-case ASCII
            // letters.
            if (t.size() == 4 && std::all_of(t.begin(), t.end(), [](char c) {
                    return std::isupper(static_cast<unsigned char>(c));
                }))
                return t;
            return std::nullopt;
        })));

    for (auto [key, group] : {std::pair{K::PurchasingOrder, "purchasing_order"},
                              std::pair{K::DeliveryNote, "delivery_note"}})
        set(key, choose(labelled(group, identifier)));

    // Currency and kind run last. Kind reads the label spots gathered in the constructor.
    currency();
    document_kind();
}

// A letter dates itself in words at its head, with no label ("Beitragsrechnung   24. Januar
// 2014"); the service periods and due dates in its text are written in digits. Such a date
// is the invoice's only where it is the one written date in the upper half of the first page.
std::optional<Candidate> FieldFinder::letter_date() const {
    if (pages_.empty()) {
        return std::nullopt;
    }
    const auto& page = pages_.front();
    std::optional<Candidate> found;
    for (const auto& line : page.lines) {
        for (const auto& p : line.phrases) {
            // Only phrases whose top lies in the upper half of the first page count.
            if (p.box.y > page.height / 2) {
                continue;
            }
            const auto date = parse_written_date(p.text);
            if (!date) {
                continue;
            }
            // Two different written dates leave the head ambiguous, so nothing is returned. The
            // same date written twice keeps the later box.
            if (found && found->value != *date) {
                return std::nullopt;
            }
            // The score is 0.7 times trust: at OCR confidence 0.5, trust is 0.8 and the score is
            // 0.56.
            found = Candidate{*date, p.box, 0.7 * trust(p)};
        }
    }
    return found;
}

void FieldFinder::currency() {
    static const std::vector<std::pair<std::string, std::string>> kSigns = {
        {"EUR", "EUR"}, {"€", "EUR"},   {"USD", "USD"}, {"$", "USD"},   {"GBP", "GBP"},
        {"£", "GBP"},   {"CHF", "CHF"}, {"HRK", "HRK"}, {"HUF", "HUF"}, {"RSD", "RSD"},
        {"JPY", "JPY"}, {"AUD", "AUD"}, {"SEK", "SEK"}, {"DKK", "DKK"}, {"CZK", "CZK"},
        {"Kč", "CZK"},  {"PLN", "PLN"}, {"zł", "PLN"}};
    // Counts sightings per currency code, keeping each sighting's word box. A word counts once,
    // for the first sign in table order that it contains.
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
                        if (sign.size() == 3 && std::isupper(static_cast<unsigned char>(sign[0]))) {
                            // For example, "EURO" is skipped because a letter follows the code,
                            // while "100EUR" counts.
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
    // Tracks the most-seen code and the runner-up's count in one pass.
    for (const auto& [code, boxes] : seen) {
        if (boxes.size() > top_n) {
            second_n = top_n;
            top_n = boxes.size();
            top = code;
        } else if (boxes.size() > second_n) {
            second_n = boxes.size();
        }
    }
    // The leader needs more than twice the runner-up's count: EUR 5 against USD 2 wins, EUR 4
    // against USD 2 does not. A lone sighting with no rival passes at 0.7. The box is the leader's
    // last sighting.
    if (top_n == 0 || top_n < second_n * 2 + 1)
        return;
    set(FieldKey::Currency, Candidate{top, seen[top].back(), top_n >= 2 ? 0.95 : 0.7});
}

void FieldFinder::document_kind() {
    // Only labels on the first page decide the kind. A credit-note title there outweighs any
    // invoice label, and with neither the field stays unset.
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

} // namespace korvel::extraction
