#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace korvel::documents {

// Amounts in hundredths (cents); rates in hundredths of a percent.
using Hundredths = long long;

struct Party {
    std::string name;
    std::string vat_id;
    std::string street;
    std::string city;
    std::string postal_code;
    std::string country_code;
};

struct VatBreakdown {
    Hundredths percentage = 0;
    Hundredths net = 0;
    Hundredths vat = 0;
};

struct InvoiceLine {
    std::string description;
    std::optional<double> quantity;
    std::optional<Hundredths> unit_price;
    std::optional<Hundredths> amount;       // net amount of the line
    std::optional<Hundredths> vat_percentage;
};

// The confirmed data of one received invoice, in the terms of an e-SLOG document.
struct EslogInvoice {
    std::string number;
    bool proforma = false;
    std::string issue_date;  // YYYY-MM-DD
    std::string service_date;
    std::string due_date;
    std::string currency = "EUR";
    Party supplier;
    Party buyer;
    std::string iban;
    std::string payment_reference;
    std::string purpose_code;
    std::optional<Hundredths> net_total;
    std::optional<Hundredths> vat_total;
    std::optional<Hundredths> total;
    std::vector<VatBreakdown> vat_rows;
    std::vector<InvoiceLine> lines;
};

// Reads the `details` of a confirm request (fields by any review layout's names, `vat_rates`,
// `line_items`). What the invoice does not say about its buyer comes from `buyer`.
// Throws DocumentError (InvalidData) naming the field whose value cannot be read.
EslogInvoice eslog_from_confirmed(const nlohmann::json& details, bool is_proforma,
                                  const Party& buyer);

// The first value of a datum ("supplier_vat_id", "invoice_number", "supplier_name", ...) in
// `details`, under whichever name the review layout gave it; empty when it has none.
std::string confirmed_value(const nlohmann::json& details, const std::string& datum);

// The e-SLOG 2.0 XML of the invoice, checked against the official schema. Throws DocumentError
// (InvalidData) with the reason when the data cannot make a valid document.
std::string write_eslog(const EslogInvoice& invoice);

// "1234.56", "1.234,56" or "1,234.56" to hundredths; nullopt for anything else.
std::optional<Hundredths> parse_amount(std::string_view text);
// "YYYY-MM-DD" or "DD.MM.YYYY" to "YYYY-MM-DD"; nullopt for anything else or an impossible day.
std::optional<std::string> parse_date(std::string_view text);
std::string format_hundredths(Hundredths value);

} // namespace korvel::documents
