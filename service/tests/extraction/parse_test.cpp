// Readings of text as amounts, dates, VAT ids, IBANs and references.
#include "parse.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvel {
namespace {

using namespace extraction;

TEST(ParseAmount, BothNumberFormatsSignsAndCurrencies) {
    const struct {
        const char* text;
        const char* want; // nullptr: not an amount
    } cases[] = {
        {"1.234,56", "1234.56"},
        {"1,234.56", "1234.56"},
        {"1 234,56 €", "1234.56"},
        {"€ 1,234.56", "1234.56"},
        {"1 210,00 Kč", "1210.00"},
        {"2 460,00 zł", "2460.00"},
        {"12 500,00 Ft", "12500.00"},
        {"EUR 5.00", "5.00"},
        {"-12,00", "-12.00"},
        {"12,00-", "-12.00"},
        {"−3,50", "-3.50"},
        {"(3.50)", "-3.50"},
        {"1.234.567,89", "1234567.89"},
        {"0,500", "0.50"},
        {"1.234", "1234.00"},
        {"1,5", "1.50"},
        {"22", "22.00"},
        {"0.1234", "0.1234"},
        {"12,3456", "12.3456"},
        {"1.2.3", nullptr},
        {"12,34,56", nullptr},
        {"abc", nullptr},
        {"SI12345678", nullptr},
        {"", nullptr},
        {",50", nullptr},
        {"15.01.2026", nullptr},
        {"1.23456", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = parse_amount(c.text);
        if (!c.want) {
            EXPECT_FALSE(got) << c.text << " read as " << amount_text(*got);
        } else {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(amount_text(*got), c.want) << c.text;
        }
    }
}

TEST(ParseAmount, RoundsHalfAwayFromZeroToCents) {
    EXPECT_EQ(amount_text(round_cents(*parse_decimal("2.345"))), "2.35");
    EXPECT_EQ(amount_text(round_cents(*parse_decimal("-2.345"))), "-2.35");
    EXPECT_EQ(amount_text(round_cents(*parse_decimal("2.3449"))), "2.34");
}

TEST(ParseDecimal, ReadsPlainDecimalsAndRefusesWhatNoInvoiceSays) {
    EXPECT_EQ(amount_text(*parse_decimal(" 1234.5 ")), "1234.50");
    EXPECT_EQ(amount_text(*parse_decimal("-0.125")), "-0.1250");
    // Twenty digits would not fit the ten-thousandths: refused rather than wrapped around.
    for (const char* text : {"99999999999999999999", "100000000001", "1,5", "1.2.3", "", "-"})
        EXPECT_FALSE(parse_decimal(text)) << text;
}

TEST(ParseDate, EveryWrittenFormAndOnlyRealDays) {
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"15.01.2026", "2026-01-15"},
        {"15. 1. 2026", "2026-01-15"},
        {"2026-01-15", "2026-01-15"},
        {"15/01/2026", "2026-01-15"},
        {"15.01.26", "2026-01-15"},
        {"15. januar 2026", "2026-01-15"},
        {"15. januarja 2026", "2026-01-15"},
        {"3. avg. 2025", "2025-08-03"},
        {"January 15, 2026", "2026-01-15"},
        {"15 Jan 2026", "2026-01-15"},
        {"3. März 2025", "2025-03-03"},
        {"15. siječnja 2026.", "2026-01-15"},
        {"1. studenoga 2025.", "2025-11-01"},
        {"7 settembre 2024", "2024-09-07"},
        {"Datum: 29.02.2024", "2024-02-29"},
        {"29.02.2025", nullptr},
        {"31.04.2026", nullptr},
        {"2026-13-01", nullptr},
        {"1.234,56", nullptr},
        {"30 dni", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = parse_date(c.text);
        if (c.want)
            EXPECT_EQ(got, std::optional<std::string>(c.want)) << c.text;
        else {
            EXPECT_FALSE(got) << c.text << " read as " << *got;
        }
    }
}

TEST(ParseDate, AWrittenDateIsTheWholeTextWithItsMonthInWords) {
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"24. Januar 2014", "2014-01-24"},
        {"11. März 2014", "2014-03-11"},
        {"March 3, 2024", "2024-03-03"},
        {"3 mars 2024", "2024-03-03"},
        {"24.01.2014", nullptr},
        {"am 24. Januar 2014", nullptr},
        {"24. Januar 2014 bis 30. Juni 2014", nullptr},
        {"31. April 2014", nullptr},
        {"Januar 2014", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = parse_written_date(c.text);
        if (c.want) {
            EXPECT_EQ(got, std::optional<std::string>(c.want)) << c.text;
        } else {
            EXPECT_FALSE(got) << c.text << " read as " << *got;
        }
    }
}

TEST(FindIdentifiers, VatIdsIbansAndReferencesInsideText) {
    EXPECT_EQ(find_vat_id("ID za DDV: SI 1234 5678"), "SI12345678");
    EXPECT_EQ(find_vat_id("VAT No.: DE123456789"), "DE123456789");
    EXPECT_EQ(find_vat_id("ATU12345678"), "ATU12345678");
    EXPECT_EQ(find_vat_id("SI5O8I7026"), "SI50817026"); // OCR's O and I where digits stand
    EXPECT_FALSE(find_vat_id("SI123456789012"));        // runs on past eight digits
    EXPECT_FALSE(find_vat_id("VSI12345678"));

    EXPECT_EQ(find_iban("IBAN: SI56 1910 0000 0123 438"), "SI56191000000123438");
    EXPECT_EQ(find_iban("TRR SI56191000000123438, BIC"), "SI56191000000123438");
    EXPECT_FALSE(find_iban("SI56 1910 0000 0123 439")); // check digits do not hold

    EXPECT_EQ(find_payment_reference("Sklic: SI00 2026-123"), "SI00 2026-123");
    EXPECT_EQ(find_payment_reference("Ref. RF18 5390 0754 7034"), "RF18539007547034");
    EXPECT_FALSE(find_payment_reference("RF19 5390 0754 7034"));
}

// Scans read "S114" for "SI14" or "SIOO" for "SI00": a look-alike is put right where only a
// letter or only a digit can stand, and the check digits decide whether the repair stands.
TEST(FindIdentifiers, LookAlikesAreRepairedOnlyWhereTheCheckDigitsHold) {
    using Find = std::optional<std::string> (*)(std::string_view);
    const struct {
        Find find;
        const char* read;
        std::optional<std::string> want;
    } cases[] = {
        {find_iban, "IBAN: S114 2804 3607 5102 313", "SI14280436075102313"},
        {find_iban, "IBAN: SIO2 7013 5228 8944 503", "SI02701352288944503"},
        {find_iban, "IBAN: SIO2 7013 5228 8944 5O3", "SI02701352288944503"},
        {find_iban, "IBAN: SIO2 7013 5228 8944 504", std::nullopt}, // mod 97 fails
        {find_payment_reference, "Payment reference: S112 2813-0332", "SI12 2813-0332"},
        {find_payment_reference, "Sklic: SlI2 8532-7183580", "SI12 8532-7183580"},
        {find_payment_reference, "Sklic: SI12 8532-71835B0", "SI12 8532-7183580"},
        {find_payment_reference, "Sklic: S112 2813-0333", std::nullopt}, // mod 11 fails
        {find_payment_reference, "Sklic: SIOO 642747", "SI00 642747"},
        // SI00 carries no check digit: a letter among its digits is not guessed at, and what
        // stands before it is not the whole reference.
        {find_payment_reference, "Sklic: SI00 6427O7", std::nullopt},
        {find_vat_id, "ID za DDV: S114782308", "SI14782308"},
        {find_vat_id, "ID za DDV: S114782309", std::nullopt}, // mod 11 fails
        // One kind of number is not taken for another.
        {find_payment_reference, "ID za DDV: S114782308", std::nullopt},
        {find_payment_reference, "IBAN: SIO2 7013 5228 8944 503", std::nullopt},
        {find_payment_reference, "IBAN: SI56 1910 0000 0123 438", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.find(c.read), c.want) << c.read;
}

TEST(ParseAmount, ReadingsOfAMisreadAmountIncludeThePrintedOne) {
    const struct {
        const char* read;
        const char* printed;
    } cases[] = {
        {"8:327,75", "8.327,75"},   // a colon for a thousands dot
        {"19,686,96", "19.686,96"}, // a comma for it
        {"1.2O4;50", "1.204,50"},   // a letter O among the digits, a semicolon for the comma
        {"S12.40", "512.40"},
    };
    for (const auto& c : cases) {
        const auto readings = amount_readings(c.read);
        ASSERT_FALSE(readings.empty());
        EXPECT_EQ(readings.front(), c.read);
        EXPECT_NE(std::find(readings.begin(), readings.end(), c.printed), readings.end()) << c.read;
    }
    // Words are left as they are.
    EXPECT_EQ(amount_readings("Total"), std::vector<std::string>{"Total"});
}

TEST(Fold, LabelsCompareAcrossCaseDiacriticsAndPunctuation) {
    EXPECT_EQ(fold("Številka RAČUNA:"), "stevilka racuna");
    EXPECT_EQ(fold("Št. naročilnice"), "st narocilnice");
    EXPECT_EQ(fold("DDV 22 %"), "ddv 22 %");
}

} // namespace
} // namespace korvel
