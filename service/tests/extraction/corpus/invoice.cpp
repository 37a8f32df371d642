/*
 * Generates random invoices and the field values extraction is expected to return for them.
 * random_invoice draws every value from one std::mt19937, so a seed fixes the whole invoice;
 * adding, removing or reordering a draw changes every later value for that seed. VAT ids and IBANs
 * get valid check digits for their country prefix. The Invoice methods derive all amounts in
 * integer cents from the items, and truth_of turns an invoice into strings: ISO dates, two-decimal
 * amounts and VAT rows sorted by rate.
 */
#include "invoice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace korvel::corpus {

namespace {

// Returns a value uniform in 0..n-1, so n must be at least 1.
int pick(std::mt19937& rng, int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

template <class List> const auto& one(std::mt19937& rng, const List& list) {
    return list[pick(rng, static_cast<int>(std::size(list)))];
}

const std::array<const char*, 8> kStreets{
    "Dunajska cesta", "Celovška cesta",    "Tržaška cesta",    "Slovenska ulica",
    "Ptujska cesta",  "Kolodvorska ulica", "Mariborska cesta", "Cankarjeva ulica"};
const std::array<const char*, 8> kCities{"1000 Ljubljana",   "2000 Maribor",      "3000 Celje",
                                         "4000 Kranj",       "6000 Koper",        "8000 Novo mesto",
                                         "5000 Nova Gorica", "9000 Murska Sobota"};
const std::array<const char*, 4> kPurposes{"OTHR", "GDSV", "SUPP", "SCVE"};

int days_in_month(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && y % 4 == 0 ? 29 : d[m - 1];
}

} // namespace

// The first digit is 1-9 and weights 8 down to 2 apply to the first seven digits; the check is 11
// - sum % 11, where 10 becomes 0 and 11 is discarded by drawing again. Example: 1000000 gives sum
// 8 and check 3, which yields "SI10000003".
std::string si_vat_id(std::mt19937& rng) {
    for (;;) {
        int d[8];
        d[0] = 1 + pick(rng, 9);
        int sum = d[0] * 8;
        for (int i = 1; i < 7; ++i) {
            d[i] = pick(rng, 10);
            sum += d[i] * (8 - i);
        }
        int check = 11 - sum % 11;
        if (check == 11)
            continue;
        if (check == 10)
            check = 0;
        d[7] = check;
        std::string s = "SI";
        for (int x : d)
            s += static_cast<char>('0' + x);
        return s;
    }
}

std::string si_iban(std::mt19937& rng) {
    std::string bban;
    for (int i = 0; i < 15; ++i)
        bban += static_cast<char>('0' + pick(rng, 10));
    // Check digits: 98 - (BBAN + "SI00" as digits) mod 97.
    const std::string moved = bban + "2818" + "00";
    int rest = 0;
    for (char c : moved)
        rest = (rest * 10 + (c - '0')) % 97;
    char check[3];
    std::snprintf(check, sizeof check, "%02d", 98 - rest);
    return "SI" + std::string(check) + bban;
}

namespace {

std::string digits(std::mt19937& rng, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += static_cast<char>('0' + pick(rng, 10));
    return out;
}

// ISO 7064 MOD 11,10, the check digit of German and Croatian VAT ids.
char mod11_10_check(const std::string& payload) {
    // Example: for payload "1", sum is (1 + 10) % 10 = 1, product is 1 * 2 % 11 = 2, and the check
    // is (11 - 2) % 10 = 9; a zero sum counts as 10, so product never reaches 0.
    int product = 10;
    for (char c : payload) {
        int sum = (c - '0' + product) % 10;
        product = (sum == 0 ? 10 : sum) * 2 % 11;
    }
    return static_cast<char>('0' + (11 - product) % 10);
}

// Luhn, the check digit of Italian VAT ids.
char luhn_check(const std::string& payload) {
    int sum = 0;
    bool twice = true; // the digit left of the check digit is doubled
    // Walks from the right, alternating; for payload "7", 7 doubles to 14, minus 9 gives 5, and
    // the check is (10 - 5) % 10 = 5.
    for (size_t i = payload.size(); i-- > 0; twice = !twice) {
        int d = payload[i] - '0';
        if (twice && (d *= 2) > 9)
            d -= 9;
        sum += d;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Letters become two-digit numbers (A=10 through Z=35), including a letter inside the BBAN; the
// country and "00" move behind the BBAN, and the check is 98 minus the remainder mod 97.
std::string iban_of(const std::string& country, const std::string& bban) {
    std::string moved;
    for (char c : bban + country + "00")
        moved += std::isalpha(static_cast<unsigned char>(c)) ? std::to_string(c - 'A' + 10)
                                                             : std::string(1, c);
    int rest = 0;
    for (char c : moved)
        rest = (rest * 10 + (c - '0')) % 97;
    char check[3];
    std::snprintf(check, sizeof check, "%02d", 98 - rest);
    return country + check + bban;
}

} // namespace

// The payload is a non-zero digit plus 7 more digits for De, a non-zero digit plus 9 for Hr, or 10
// digits for It, with the check digit appended; every other language falls back to si_vat_id.
std::string supplier_vat_id(std::mt19937& rng, Language language) {
    switch (language) {
    case Language::De: {
        const std::string payload = std::to_string(1 + pick(rng, 9)) + digits(rng, 7);
        return "DE" + payload + mod11_10_check(payload);
    }
    case Language::Hr: {
        const std::string payload = std::to_string(1 + pick(rng, 9)) + digits(rng, 9);
        return "HR" + payload + mod11_10_check(payload);
    }
    case Language::It: {
        const std::string payload = digits(rng, 10);
        return "IT" + payload + luhn_check(payload);
    }
    default:
        return si_vat_id(rng);
    }
}

// The BBAN is 18 digits for De, 17 digits for Hr, or one capital letter plus 22 digits for It;
// other languages use si_iban.
std::string supplier_iban(std::mt19937& rng, Language language) {
    switch (language) {
    case Language::De:
        return iban_of("DE", digits(rng, 18));
    case Language::Hr:
        return iban_of("HR", digits(rng, 17));
    case Language::It:
        return iban_of("IT",
                       std::string(1, static_cast<char>('A' + pick(rng, 26))) + digits(rng, 22));
    default:
        return si_iban(rng);
    }
}

// Draws 6 to 11 digits and weights them 2, 3 and upward from the rightmost; the check is 11 - sum
// % 11, with 10 and 11 becoming 0. Example: "123456" gives sum 77 and check 0, which yields "SI12
// 1234-560".
std::string si12_reference(std::mt19937& rng) {
    std::string digits;
    const int n = 6 + pick(rng, 6);
    for (int i = 0; i < n; ++i)
        digits += static_cast<char>('0' + pick(rng, 10));
    int sum = 0, weight = 2;
    for (size_t i = digits.size(); i-- > 0;)
        sum += (digits[i] - '0') * weight++;
    int check = 11 - sum % 11;
    if (check >= 10)
        check = 0;
    digits += static_cast<char>('0' + check);
    // Written as two parts, "SI12 2026-1234567".
    return "SI12 " + digits.substr(0, 4) + "-" + digits.substr(4);
}

// The sign is written on its own because llabs(cents) / 100 drops it; -5 gives "-0.05" and -1234
// gives "-12.34".
std::string money(long long cents) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                  std::llabs(cents) % 100);
    return buf;
}

long long Invoice::line_cents(const Item& item) const {
    // quantity_e2 is hundredths of a unit, so +50 then / 100 rounds half up to whole cents: 1.50 ×
    // 9.99 is 150 × 999 = 149850, which becomes 1499 cents. Credit notes negate each line.
    const long long v = (item.quantity_e2 * item.price_cents + 50) / 100;
    return credit_note ? -v : v;
}

long long Invoice::base_cents(int r) const {
    // The whole discount is taken off rate index 0, which random_invoice always fills with 22.00.
    long long sum = r == 0 ? -discount_cents : 0;
    for (const auto& i : items)
        if (i.rate_index == r)
            sum += line_cents(i);
    return sum;
}

long long Invoice::vat_cents(int r) const {
    const long long b = base_cents(r);
    // rates_e2 holds percent × 100 (2200 for 22.00), so p is in ten-thousandths of a cent, and
    // rounding works on the magnitude, half away from zero: 1499 × 2200 = 3297800, which rounds to
    // 330 cents.
    const long long p = b * rates_e2[r];
    const long long sign = p < 0 ? -1 : 1;
    return sign * ((std::llabs(p) + 5000) / 10000);
}

long long Invoice::net_cents() const {
    long long sum = 0;
    for (size_t r = 0; r < rates_e2.size(); ++r)
        sum += base_cents(static_cast<int>(r));
    return sum;
}

long long Invoice::vat_total_cents() const {
    long long sum = 0;
    for (size_t r = 0; r < rates_e2.size(); ++r)
        sum += vat_cents(static_cast<int>(r));
    return sum;
}

std::string Invoice::iso(int offset) const {
    // Moves offset days across month and year ends in either direction: 2024-01-30 plus 8 gives
    // 2024-02-07, and 2025-03-05 minus 20 gives 2025-02-13.
    int y = year, m = month, d = day + offset;
    while (d > days_in_month(y, m)) {
        d -= days_in_month(y, m);
        if (++m > 12)
            m = 1, ++y;
    }
    while (d < 1) {
        if (--m < 1)
            m = 12, --y;
        d += days_in_month(y, m);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// rates must be between 1 and 4, because only four distinct rates exist and pick(rng, rates) needs
// at least 1.
Invoice random_invoice(std::mt19937& rng, Language language, int rates, int items) {
    using L = Language;
    Invoice inv;
    // About one invoice in seven is a credit note.
    inv.credit_note = pick(rng, 7) == 0;
    const Locale& locale = locale_of(language);
    inv.supplier_name =
        std::string(one(rng, locale.company_words)) + " " + one(rng, locale.legal_forms);
    inv.supplier_street =
        std::string(one(rng, kStreets)) + " " + std::to_string(1 + pick(rng, 120));
    inv.supplier_city = one(rng, kCities);
    inv.supplier_vat = supplier_vat_id(rng, language);
    inv.iban = supplier_iban(rng, language);
    inv.buyer_name = language == L::En ? "Korvel Demo Ltd" : "Korvel Demo d.o.o.";
    inv.buyer_street = std::string(one(rng, kStreets)) + " " + std::to_string(1 + pick(rng, 120));
    inv.buyer_city = one(rng, kCities);
    // Draws again until the buyer id differs; the ids can only collide when the supplier id also
    // comes from si_vat_id.
    do {
        inv.buyer_vat = si_vat_id(rng);
    } while (inv.buyer_vat == inv.supplier_vat);
    char number[32];
    switch (pick(rng, 4)) {
    case 0:
        std::snprintf(number, sizeof number, "2026-%05d", 1 + pick(rng, 99999));
        break;
    case 1:
        std::snprintf(number, sizeof number, "%d/2026", 1 + pick(rng, 9999));
        break;
    case 2:
        std::snprintf(number, sizeof number, "INV-26-%04d", 1 + pick(rng, 9999));
        break;
    default:
        std::snprintf(number, sizeof number, "26%c%06d", '0' + pick(rng, 10), pick(rng, 999999));
    }
    inv.number = number;
    // One reference in three is "SI00 " plus a number from 100000 to 899999; the rest are SI12
    // references with a check digit.
    inv.reference = pick(rng, 3) == 0 ? "SI00 " + std::to_string(100000 + pick(rng, 800000))
                                      : si12_reference(rng);
    inv.purchase_order = pick(rng, 2) ? "PO-" + std::to_string(1000 + pick(rng, 9000)) : "";
    inv.delivery_note = pick(rng, 3) == 0 ? "DN-" + std::to_string(100 + pick(rng, 900)) : "";
    inv.purpose_code = pick(rng, 3) == 0 ? one(rng, kPurposes) : "";
    inv.currency = "EUR";
    inv.year = 2024 + pick(rng, 3);
    inv.month = 1 + pick(rng, 12);
    // Days stop at 28, so the date exists in every month; the service date falls 0 to 19 days
    // earlier, and payment is due 8, 15, 30 or 60 days later.
    inv.day = 1 + pick(rng, 28);
    inv.service_offset = -pick(rng, 20);
    inv.due_offset = std::array<int, 4>{8, 15, 30, 60}[pick(rng, 4)];
    // 22.00 is always the first rate, and any further rates are drawn from 9.50, 5.00 and 0.00
    // without repeats.
    const std::array<long long, 4> all{2200, 950, 500, 0};
    std::vector<long long> chosen{2200};
    while (static_cast<int>(chosen.size()) < rates) {
        const auto r = all[1 + pick(rng, 3)];
        if (std::find(chosen.begin(), chosen.end(), r) == chosen.end())
            chosen.push_back(r);
    }
    inv.rates_e2 = chosen;
    for (int i = 0; i < items; ++i) {
        Item item;
        item.description = one(rng, locale.items);
        item.quantity_e2 = (1 + pick(rng, 20)) * 100;
        // In one case out of five, the whole quantity of 1 to 20 units is replaced by a fraction
        // from 0.50 to 10.49.
        if (pick(rng, 5) == 0)
            item.quantity_e2 = 50 + pick(rng, 1000);
        // The price is 1.00 to 200.99, or in one case out of four up to 2500.99.
        item.price_cents = 100 + pick(rng, pick(rng, 4) == 0 ? 250000 : 20000);
        // The first `rates` items take one rate each, so every rate gets at least one line when
        // items >= rates; later items pick a rate at random.
        item.rate_index = i < rates ? i : pick(rng, rates);
        inv.items.push_back(item);
    }
    return inv;
}

// The service date, purchase order and delivery note are added only when the caller's flag allows
// them, and purpose code, order and delivery note only when non-empty.
Truth truth_of(const Invoice& inv, bool shows_service_date, bool shows_po) {
    Truth t;
    using K = FieldKey;
    t.fields[K::SupplierName] = inv.supplier_name;
    t.fields[K::SupplierVatId] = inv.supplier_vat;
    t.fields[K::BuyerVatId] = inv.buyer_vat;
    t.fields[K::InvoiceNumber] = inv.number;
    t.fields[K::InvoiceDate] = inv.iso(0);
    if (shows_service_date)
        t.fields[K::ServiceDate] = inv.iso(inv.service_offset);
    t.fields[K::PaymentDueDate] = inv.iso(inv.due_offset);
    t.fields[K::Currency] = inv.currency;
    t.fields[K::NetAmount] = money(inv.net_cents());
    t.fields[K::VatAmount] = money(inv.vat_total_cents());
    t.fields[K::TotalAmount] = money(inv.total_cents());
    t.fields[K::Iban] = inv.iban;
    t.fields[K::PaymentReference] = inv.reference;
    if (!inv.purpose_code.empty())
        t.fields[K::PurposeCode] = inv.purpose_code;
    if (shows_po && !inv.purchase_order.empty())
        t.fields[K::PurchasingOrder] = inv.purchase_order;
    if (shows_po && !inv.delivery_note.empty())
        t.fields[K::DeliveryNote] = inv.delivery_note;
    t.fields[K::DocumentKind] = inv.credit_note ? "CREDIT_NOTE" : "INVOICE";
    for (size_t r = 0; r < inv.rates_e2.size(); ++r) {
        char rate[16];
        // A rate such as 950 is written as "9.50"; each row carries that rate with its base and
        // VAT as money strings.
        std::snprintf(rate, sizeof rate, "%lld.%02lld", inv.rates_e2[r] / 100,
                      inv.rates_e2[r] % 100);
        t.vat_rows.push_back(extraction::VatRow{rate,
                                                money(inv.base_cents(static_cast<int>(r))),
                                                money(inv.vat_cents(static_cast<int>(r))),
                                                {}});
    }
    // Rows are sorted by numeric rate, so a 0.00 row comes first and 22.00 comes last, whatever
    // order the rates were drawn in.
    std::sort(t.vat_rows.begin(), t.vat_rows.end(),
              [](const auto& a, const auto& b) { return std::stod(a.rate) < std::stod(b.rate); });
    return t;
}

} // namespace korvel::corpus
