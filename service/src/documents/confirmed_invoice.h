#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace korvel::documents {

// Amounts in hundredths (cents); rates in hundredths of a percent.
using Cents = long long;

struct Party {
    std::string name;
    std::string vat_id;
    std::string street;
    std::string city;
    std::string postal_code;
    std::string country_code;
};

struct VatBreakdown {
    Cents percentage = 0;
    Cents net = 0;
    Cents vat = 0;
};

struct InvoiceLine {
    std::string description;
    std::optional<long long> quantity_e4; // in ten-thousandths: quantities have more decimals
    std::optional<Cents> unit_price;
    std::optional<Cents> amount; // net amount of the line
    std::optional<Cents> vat_percentage;
};

// A received invoice as its reviewer confirmed it, read once from the confirmed details: each
// value under its canonical field, amounts in cents, dates as dates. A value the details gave
// that is not of its field's kind is kept as the sentence that says so, for the export to refuse.
struct ConfirmedInvoice {
    bool proforma = false;
    std::string number;
    std::optional<std::chrono::year_month_day> issue_date;
    std::optional<std::chrono::year_month_day> service_date;
    std::optional<std::chrono::year_month_day> due_date;
    std::string currency = "EUR";
    Party supplier;
    std::string buyer_vat_id; // the buyer otherwise is the receiving unit
    std::string iban;
    std::string payment_reference;
    std::string purpose_code;
    std::optional<Cents> net_total;
    std::optional<Cents> vat_total;
    std::optional<Cents> total;
    std::vector<VatBreakdown> vat_rows;
    std::vector<InvoiceLine> lines;
    std::vector<std::string> unreadable; // in the order the details were read

    // The receiving unit as the buyer, under the VAT id the invoice names when it names one.
    Party buyer(Party unit) const;
};

// "-12.50"; "2024-03-01"; "2.5000".
std::string cents_text(Cents value);
std::string date_text(std::chrono::year_month_day date);
std::string quantity_text(long long e4);

} // namespace korvel::documents
