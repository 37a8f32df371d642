#pragma once

#include "languages.h"
#include "result.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace korvel::corpus {

using extraction::FieldKey;

struct Item {
    std::string description;
    long long quantity_e2; // hundredths
    long long price_cents;
    int rate_index;
};

// An invoice's content, independent of how it is drawn.
struct Invoice {
    bool credit_note = false;
    std::string supplier_name, supplier_street, supplier_city, supplier_vat, iban;
    std::string buyer_name, buyer_street, buyer_city, buyer_vat;
    std::string number, reference, purchase_order, delivery_note, purpose_code, currency;
    int year, month, day;            // invoice date
    int service_offset, due_offset;  // days after (or before, negative) the invoice date
    std::vector<long long> rates_e2; // 2200, 950, 500, 0
    std::vector<Item> items;
    // A discount on the whole invoice, taken off the base of the first rate: the lines add up to
    // the subtotal, the subtotal less the discount is the net.
    long long discount_cents = 0;

    long long line_cents(const Item& item) const;
    long long base_cents(int rate_index) const;
    long long vat_cents(int rate_index) const;
    long long net_cents() const;
    long long subtotal_cents() const { return net_cents() + discount_cents; }
    long long vat_total_cents() const;
    long long total_cents() const { return net_cents() + vat_total_cents(); }
    std::string iso(int offset_days) const;
};

// What the engine should find, in its machine form; fields the document does not show are
// absent.
struct Truth {
    std::map<FieldKey, std::string> fields;
    std::vector<extraction::VatRow> vat_rows;
};

Invoice random_invoice(std::mt19937& rng, Language language, int rates, int items);
Truth truth_of(const Invoice& invoice, bool shows_service_date, bool shows_po);
std::string money(long long cents); // "-1234.56"

// Valid identifiers with their check digits.
std::string si_vat_id(std::mt19937& rng);
std::string si_iban(std::mt19937& rng);
// The supplier's VAT id and IBAN in the form of its country.
std::string supplier_vat_id(std::mt19937& rng, Language language);
std::string supplier_iban(std::mt19937& rng, Language language);
std::string si12_reference(std::mt19937& rng);

} // namespace korvel::corpus
