// Header fields found on pages laid out as real invoices lay them out: which party is the
// supplier, what the parties' names are, and the number and total beside labels that mislead.
#include "fields.h"
#include "layout.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace korvel {
namespace {

using namespace extraction;

// A piece of text starting at a column of a row; rows stand 60 pixels apart.
struct Piece {
    // Left edge, in pixels, of the piece's first word.
    int x;
    // One or more words separated by spaces; each becomes a separate word on the page, as a text
    // layer reports them.
    std::string text;
};
using Rows = std::vector<std::vector<Piece>>;

// A text page as its text layer gives it: words of a piece 15 pixels apart, 22 pixels a letter.
std::vector<PageLines> page_of(const Rows& rows) {
    // The page size is fixed, so positions such as the lower half are always judged against the
    // same height.
    Page page;
    page.width = 2480;
    page.height = 3508;
    // The first row sits at y 150 and every row, empty ones included, moves 60 pixels down, so an
    // empty row leaves a blank line that separates two blocks.
    int y = 150;
    for (const auto& row : rows) {
        for (const auto& piece : row) {
            std::istringstream words(piece.text);
            int x = piece.x;
            // Splitting on whitespace drops repeated spaces, so spacing in a piece's text never
            // changes the positions.
            for (std::string w; words >> w;) {
                // A letter of a multi-byte character counts once.
                int letters = 0;
                // UTF-8 continuation bytes, those of the form 10xxxxxx, are not counted: Käufer is
                // 7 bytes but 6 letters, so 132 pixels wide.
                for (unsigned char c : w)
                    letters += (c & 0xC0) != 0x80;
                page.words.push_back(Word{w, x, y, letters * 22, 35});
                // The next word starts after this one's width plus a 15-pixel gap: in Sold By at x
                // 100, Sold is 88 wide, so By starts at 100 + 88 + 15 = 203.
                x += letters * 22 + 15;
            }
        }
        y += 60;
    }
    // All words form a single page, returned as the only element of the list.
    return {build_lines(page, 0)};
}

// A page with a footer at its foot, far below the parties' blocks.
Rows with_footer(Rows rows, const Rows& footer) {
    // The footer always starts at row 40: shorter headers are padded with empty rows and longer
    // ones are cut there. Its first row lands at y 150 + 40 × 60 = 2550, below half of the
    // 3508-pixel height.
    rows.resize(40);
    rows.insert(rows.end(), footer.begin(), footer.end());
    return rows;
}

// Each call starts from an empty result, so nothing found for one case carries over into another.
ExtractionResult fields_of(const Rows& rows) {
    ExtractionResult r;
    find_fields(page_of(rows), r);
    return r;
}

// A field with no value reads as an empty string, so an expected "" asserts that nothing was
// found.
std::string or_empty(const std::optional<std::string>& v) {
    return v.value_or("");
}

// The expected name is always the supplier's legal name: labels before it, addresses, identifier
// lines and buyer blocks are left out, a legal form on the next line is joined on, and a legal
// name next to a VAT id in the footer beats a brand or a name from a block without a VAT id.
TEST(Fields, TheSupplierIsTheLegalNameOfThePartyApartFromTheBuyer) {
    // Pieces at x 100 and 1300 form two blocks side by side, and an empty row splits one block
    // from the next below it.
    const struct {
        const char* name;
        Rows rows;
        const char* want;
    } cases[] = {
        {"a label before the name is not part of it",
         {{{100, "Sold By : Acme Trading Ltd"}},
          {{100, "Invoice No. 4711"}},
          {{100, "Bill to"}},
          {{100, "Kunde Handel GmbH"}}},
         "Acme Trading Ltd"},
        {"a name after its own small label under the heading",
         {{{100, "Supplier"}, {1300, "Customer"}},
          {{100, "Name: Mustermann GmbH"}, {1300, "Kunde Handel AG"}},
          {{100, "Hauptstrasse 1"}, {1300, "Ringstrasse 9"}}},
         "Mustermann GmbH"},
        {"a heading's word at the start of the name is part of it",
         {{{100, "Rechnungsersteller"}},
          {{100, "Lieferant GmbH"}},
          {{100, "Lieferantenstraße 20"}},
          {{100, "Rechnungsempfänger"}},
          {{100, "Kunden AG Mitte"}}},
         "Lieferant GmbH"},
        {"numbers opening the supplier's block before its name",
         {{{100, "Lieferant"}, {1300, "Käufer"}},
          {{100, "GLN 4333741000005 Lief-Nr: 549910"}, {1300, "GLN 4304171000002"}},
          {{100, "MUSTERLIEFERANT GMBH"}, {1300, "MUSTER-KUNDE GMBH"}}},
         "MUSTERLIEFERANT GMBH"},
        {"a label with its value in a column apart is never the name",
         {{{100, "Supplier"}},
          {{100, "Name:"}, {700, "Nordwind Logistik GmbH"}},
          {{100, "Invoice No. 4711"}}},
         "Nordwind Logistik GmbH"},
        {"the legal name beside the VAT id in the footer before a brand at the top",
         with_footer({{{100, "Nordlicht Ltd"}},
                      {{100, "Invoice No. 4711"}},
                      {{100, "Bill to"}},
                      {{100, "Kunde Handel AG"}}},
                     {{{100, "Nordlicht Handels GmbH"}, {1300, "IBAN DE89 3704 0044 0532 0130 00"}},
                      {{100, "USt-IdNr. DE136695976"}, {1300, "Amtsgericht Köln HRB 1234"}}}),
         "Nordlicht Handels GmbH"},
        {"the legal name on the VAT id's own line",
         with_footer({{{100, "BRIGHTSHOP"}},
                      {{100, "Invoice No. 4711"}},
                      {{100, "Customer"}},
                      {{100, "Kunde Handel AG"}}},
                     {{{100, "Bright Retail Ltd, VAT no. ATU13585627"}}}),
         "Bright Retail Ltd"},
        {"a name under the heading whose block lacks the VAT id gives way to the one beside it",
         with_footer({{{100, "Lieferant"}, {1300, "Käufer"}},
                      {{100, "KOSTENSTELLE NORD GMBH"}, {1300, "MUSTER-KUNDE GMBH"}},
                      {{100, "Bahnhofstrasse 99"}, {1300, "Kundenweg 88"}}},
                     {{{100, "MUSTERLIEFERANT GMBH"}, {1300, "USt-IdNr: DE136695976"}}}),
         "MUSTERLIEFERANT GMBH"},
        {"the buyer's legal name and VAT id under its heading are not the supplier's",
         with_footer({{{100, "Invoice No. 4711"}},
                      {{100, "Bill to"}},
                      {{100, "Kunde Handel AG"}},
                      {{100, "VAT ATU13585627"}}},
                     {{{100, "Verde Servizi S.r.l."}, {1300, "P. IVA IT00743110157"}}}),
         "Verde Servizi S.r.l."},
        {"a legal name whose legal form stands on the next line of its block",
         {{{100, "Nordwind Elektro"}},
          {{100, "Handelsgesellschaft Berlin GmbH"}},
          {},
          {{100, "Invoice No. 4711"}}},
         "Nordwind Elektro Handelsgesellschaft Berlin GmbH"},
        {"a mutual insurer's legal form",
         {{{100, "Versicherungsverein Musterstadt a.G."}}, {}, {{100, "Beitragsrechnung"}}},
         "Versicherungsverein Musterstadt a.G."},
        {"a line that does not open the block is no start of the name",
         {{{100, "NORDWIND"}},
          {{100, "Energie und Wasser"}},
          {{100, "Nordwind Stadtwerke GmbH"}},
          {},
          {{100, "Invoice No. 4711"}}},
         "Nordwind Stadtwerke GmbH"},
        {"an address line above the name is no start of it",
         {{{100, "Postfach 1234"}}, {{100, "Nordwind Stadtwerke GmbH"}}},
         "Nordwind Stadtwerke GmbH"},
    };
    // The case name goes into the failure message so a failing layout can be told apart from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(or_empty(fields_of(c.rows).value(FieldKey::SupplierName)), c.want) << c.name;
}

// A buyer is taken only under or after a heading or label for it; in the Kupec case the name ends
// at the comma before the address, and with no heading the buyer stays empty even when a party
// name heads the page.
TEST(Fields, TheBuyerIsTheLegalNameUnderOrAfterItsHeading) {
    const struct {
        const char* name;
        Rows rows;
        const char* want;
    } cases[] = {
        {"under its heading, below the supplier's block",
         {{{100, "Sold By : Acme Trading Ltd"}},
          {{100, "Invoice No. 4711"}},
          {{100, "Bill to"}},
          {{100, "Nordwind Handel GmbH"}}},
         "Nordwind Handel GmbH"},
        {"in its own column beside the supplier's",
         {{{100, "Supplier"}, {1300, "Customer"}},
          {{100, "Name: Mustermann GmbH"}, {1300, "Ringhandel AG"}},
          {{100, "Hauptstrasse 1"}, {1300, "Ringstrasse 9"}}},
         "Ringhandel AG"},
        {"after its label on one line with the address",
         {{{100, "Dobavitelj d.o.o."}},
          {{100, "Kupec: Demo d.o.o., Slovenska cesta 1, 1000 Ljubljana"}},
          {{100, "RACUN st. 2025-0042"}}},
         "Demo d.o.o."},
        {"no buyer's heading: no buyer",
         {{{100, "Nordlicht Ltd"}}, {{100, "Invoice No. 4711"}}, {{100, "Total 100.00"}}},
         ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(or_empty(fields_of(c.rows).value(FieldKey::BuyerName)), c.want) << c.name;
}

// The number is the token after a prefix in one of several languages. It can be in the same piece,
// in a piece further along the row, or on the row under a label that stands alone; a trailing von
// and a date are not part of it.
TEST(Fields, InvoiceNumbersAfterTheirPrefixes) {
    const struct {
        Rows rows;
        const char* want;
    } cases[] = {
        {{{{100, "Invoice # 12345"}}}, "12345"},
        {{{{100, "Invoice #: INV-2024-001"}}}, "INV-2024-001"},
        {{{{100, "Invoice No. 2024/17"}}}, "2024/17"},
        {{{{100, "Rechnung Nr. 4711"}}}, "4711"},
        {{{{100, "Factuurnummer: F2024-0042"}}}, "F2024-0042"},
        {{{{100, "Facture n° FA-1234"}}}, "FA-1234"},
        {{{{100, "Invoice"}, {1300, "No. 88120"}}}, "88120"},
        {{{{100, "Invoice Number"}}, {{100, "INV-881"}}}, "INV-881"},
        {{{{100, "Rechnung # RE-20151008/504 von 08.10.2015"}}}, "RE-20151008/504"},
    };
    // The first piece's text names the case in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(or_empty(fields_of(c.rows).value(FieldKey::InvoiceNumber)), c.want)
            << c.rows.front().front().text;
}

TEST(Fields, TheDateBesideTheNumberIsTheInvoiceDateUnlessALabelSaysOtherwise) {
    const struct {
        Rows rows;
        const char* want;
    } cases[] = {
        {{{{100, "Rechnung # RE-20151008/504 vom 08.10.2015"}}}, "2015-10-08"},
        {{{{100, "Invoice No. 2024-17 of 03.05.2024"}}}, "2024-05-03"},
        {{{{100, "Rechnung Nr. 42 vom 08.10.2015"}}, {{100, "Rechnungsdatum: 09.10.2015"}}},
         "2015-10-09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(or_empty(fields_of(c.rows).value(FieldKey::InvoiceDate)), c.want)
            << c.rows.front().front().text;
}

// A letter's date in words at its head, where no label names a date.
TEST(Fields, TheOneWrittenDateAtTheHeadIsTheInvoiceDate) {
    // Pieces at x 1700 put the written date beside the title. Only a single written date at the
    // head, standing alone rather than inside a sentence, is taken; two such dates, one in the
    // footer, or a labelled date all keep it from being used.
    const struct {
        const char* name;
        Rows rows;
        const char* want;
    } cases[] = {
        {"beside the title, with dates in digits in the text",
         {{{100, "Beitragsrechnung"}, {1700, "24. Januar 2014"}},
          {{100, "Beitrag für den Zeitraum vom 06.12.2013 bis zum 06.12.2014"}}},
         "2014-01-24"},
        {"month first, in English",
         {{{100, "Acme Trading Ltd"}, {1700, "March 3, 2024"}}, {{100, "Premium notice"}}},
         "2024-03-03"},
        {"two written dates: the page does not say which",
         {{{100, "Beitragsrechnung"}, {1700, "24. Januar 2014"}},
          {{100, "Vertrag vom"}, {1700, "3. März 2013"}}},
         ""},
        {"a written date in the lower half of the page is not the head's",
         with_footer({{{100, "Beitragsrechnung"}}}, {{{1700, "24. Januar 2014"}}}), ""},
        {"a date in words inside a sentence is not the letter's",
         {{{100, "Beitragsrechnung"}}, {{100, "Ihr Vertrag seit dem 24. Januar 2014"}}},
         ""},
        {"a labelled date comes first",
         {{{100, "Rechnungsdatum: 09.10.2015"}, {1700, "24. Januar 2014"}}},
         "2015-10-09"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(or_empty(fields_of(c.rows).value(FieldKey::InvoiceDate)), c.want) << c.name;
    }
}

TEST(Fields, TheGrandTotalUnderASubtotalAndItsAdditions) {
    // In the last case each rate row adds up on its own, -5,00 + -0,95 = -5,95 and -2,00 + -0,14 =
    // -2,14, and the foot row sums them, -5,95 + -2,14 = -8,09, which returns with a decimal point
    // as -8.09.
    const struct {
        const char* name;
        Rows rows;
        const char* want;
    } cases[] = {
        {"shipping between the subtotal and the grand total",
         {{{100, "Subtotal"}, {1800, "24.99"}},
          {{100, "Shipping"}, {1800, "5.00"}},
          {{100, "Grand Total"}, {1800, "29.99"}}},
         "29.99"},
        {"a discount below the subtotal",
         {{{100, "Subtotal"}, {1800, "100.00"}},
          {{100, "Discount"}, {1800, "-10.00"}},
          {{100, "VAT 20 %"}, {1800, "18.00"}},
          {{100, "Total"}, {1800, "108.00"}}},
         "108.00"},
        {"a column of item amounts headed \"Total\" above the grand total",
         {{{100, "Description"}, {1000, "Qty"}, {1300, "Price"}, {1800, "Total"}},
          {{100, "Widget"}, {1000, "1"}, {1300, "24.99"}, {1800, "24.99"}},
          {{100, "Shipping"}, {1800, "5.00"}},
          {{1200, "Grand Total"}, {1800, "29.99"}}},
         "29.99"},
        {"a total under its label",
         {{{100, "Subtotal"}, {1000, "Total"}}, {{100, "24.99"}, {1000, "29.99"}}},
         "29.99"},
        {"a table's foot row under a row per rate, each adding up on its own",
         {{{100, "Nettobetrag"}, {700, "MwSt-Betrag"}, {1200, "MwSt-%"}, {1600, "Endbetrag"}},
          {{100, "-5,00"}, {700, "-0,95"}, {1200, "19,0"}, {1600, "-5,95"}},
          {{100, "-2,00"}, {700, "-0,14"}, {1200, "7,0"}, {1600, "-2,14"}},
          {{100, "-7,00"}, {700, "-1,09"}, {1200, "EUR"}, {1600, "-8,09"}}},
         "-8.09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(or_empty(fields_of(c.rows).value(FieldKey::TotalAmount)), c.want) << c.name;
}

// The net and gross lines are labelled, but the VAT amount stands only on its rate's row beside
// its base: 198,00 at 19 % is 37,62, and 198,00 + 37,62 = 235,62 ties the three together.
TEST(Fields, VatRowsGiveTheSumTheTotalsLeaveUnlabelled) {
    const auto r =
        fields_of({{{100, "Rechnungssumme Netto (excl. USt.)"}, {1800, "198,00"}},
                   {{100, "Steuerbasisbetrag USt. 19%"}, {1500, "198,00"}, {1800, "37,62"}},
                   {{100, "Rechnungssumme Brutto (inkl. USt.)"}, {1800, "235,62"}}});
    EXPECT_EQ(or_empty(r.value(FieldKey::NetAmount)), "198.00");
    EXPECT_EQ(or_empty(r.value(FieldKey::VatAmount)), "37.62");
    EXPECT_EQ(or_empty(r.value(FieldKey::TotalAmount)), "235.62");
}

// Totals in words no label file knows, which only their arithmetic can vouch for.
TEST(Fields, UnlabelledTotalsAreTakenOnlyWhereTheirArithmeticPicksThemOut) {
    // First case: 19 % of 50,00 is 9,50 and the sum is 59,50, so all three are taken. Second: 8,50
    // is not 19 % of 50,00, so nothing is taken even though 50,00 + 8,50 = 58,50. Third:
    // 50/9,50/59,50 and 100/19/119 both hold, and with two such runs no value is taken.
    const struct {
        const char* name;
        Rows rows;
        const char* net;
        const char* vat;
        const char* total;
    } cases[] = {
        {"an amount, its rate's share under it and their sum",
         {{{100, "Privathaftpflicht"}, {1800, "50,00 €"}},
          {{100, "Gesamtbeitrag"}, {1800, "50,00 €"}},
          {{100, "Versicherungsteuer 19 %"}, {1800, "9,50 €"}},
          {{100, "Rechnungsbeitrag"}, {1800, "59,50 €"}}},
         "50.00",
         "9.50",
         "59.50"},
        {"the share does not come from the rate",
         {{{100, "Gesamtbeitrag"}, {1800, "50,00 €"}},
          {{100, "Versicherungsteuer 19 %"}, {1800, "8,50 €"}},
          {{100, "Rechnungsbeitrag"}, {1800, "58,50 €"}}},
         "",
         "",
         ""},
        {"two runs that each add up leave the page undecided",
         {{{100, "Beitrag A"}, {1800, "50,00 €"}},
          {{100, "Steuer 19 %"}, {1800, "9,50 €"}},
          {{100, "Summe A"}, {1800, "59,50 €"}},
          {{100, "Beitrag B"}, {1800, "100,00 €"}},
          {{100, "Steuer 19 %"}, {1800, "19,00 €"}},
          {{100, "Summe B"}, {1800, "119,00 €"}}},
         "",
         "",
         ""},
    };
    for (const auto& c : cases) {
        const auto r = fields_of(c.rows);
        EXPECT_EQ(or_empty(r.value(FieldKey::NetAmount)), c.net) << c.name;
        EXPECT_EQ(or_empty(r.value(FieldKey::VatAmount)), c.vat) << c.name;
        EXPECT_EQ(or_empty(r.value(FieldKey::TotalAmount)), c.total) << c.name;
    }
}

// Amounts drop currency signs and thousands separators, dots or spaces, and use a decimal point: €
// 1.000,00 and 1 000,00 Kč both become 1000.00. Dates are written day first with hyphens, slashes
// or dots and come back as year-month-day.
TEST(Fields, InvoicesInTheLanguagesOfTradingPartners) {
    using K = FieldKey;
    // Only the keys in want are checked, so the Czech case leaves its number and dates unchecked.
    const struct {
        const char* name;
        Rows rows;
        std::map<K, std::string> want;
    } cases[] = {
        {"Dutch",
         {{{100, "FACTUUR"}},
          {{100, "Factuurnummer: 2024-0117"}},
          {{100, "Factuurdatum: 12-03-2024"}},
          {{100, "Vervaldatum: 11-04-2024"}},
          {{100, "Totaal excl. btw"}, {1800, "€ 1.000,00"}},
          {{100, "Btw 21%"}, {1800, "€ 210,00"}},
          {{100, "Totaal incl. btw"}, {1800, "€ 1.210,00"}}},
         {{K::InvoiceNumber, "2024-0117"},
          {K::InvoiceDate, "2024-03-12"},
          {K::PaymentDueDate, "2024-04-11"},
          {K::NetAmount, "1000.00"},
          {K::VatAmount, "210.00"},
          {K::TotalAmount, "1210.00"}}},
        {"French",
         {{{100, "FACTURE"}},
          {{100, "N° de facture : FA-2024-031"}},
          {{100, "Date de facture : 05/02/2024"}},
          {{100, "Date d'échéance : 06/03/2024"}},
          {{100, "Total HT"}, {1800, "500,00 €"}},
          {{100, "TVA 20 %"}, {1800, "100,00 €"}},
          {{100, "Total TTC"}, {1800, "600,00 €"}}},
         {{K::InvoiceNumber, "FA-2024-031"},
          {K::InvoiceDate, "2024-02-05"},
          {K::PaymentDueDate, "2024-03-06"},
          {K::NetAmount, "500.00"},
          {K::VatAmount, "100.00"},
          {K::TotalAmount, "600.00"}}},
        {"Czech",
         {{{100, "Faktura - daňový doklad č. 2024017"}},
          {{100, "Datum vystavení: 3. 4. 2024"}},
          {{100, "Datum splatnosti: 17. 4. 2024"}},
          {{100, "Základ daně"}, {1800, "1 000,00 Kč"}},
          {{100, "DPH 21 %"}, {1800, "210,00 Kč"}},
          {{100, "Celkem k úhradě"}, {1800, "1 210,00 Kč"}}},
         {{K::NetAmount, "1000.00"}, {K::VatAmount, "210.00"}, {K::TotalAmount, "1210.00"}}},
        {"Polish",
         {{{100, "Faktura VAT nr FV/12/2024"}},
          {{100, "Data wystawienia: 2024-05-20"}},
          {{100, "Razem netto"}, {1800, "2 000,00 zł"}},
          {{100, "Kwota VAT"}, {1800, "460,00 zł"}},
          {{100, "Razem do zapłaty"}, {1800, "2 460,00 zł"}}},
         {{K::InvoiceNumber, "FV/12/2024"},
          {K::InvoiceDate, "2024-05-20"},
          {K::NetAmount, "2000.00"},
          {K::VatAmount, "460.00"},
          {K::TotalAmount, "2460.00"}}},
    };
    for (const auto& c : cases) {
        const auto r = fields_of(c.rows);
        // A failure names both the language and the field, since several fields are checked per
        // case.
        for (const auto& [key, want] : c.want)
            EXPECT_EQ(or_empty(r.value(key)), want) << c.name << ": " << field_info(key).name;
    }
}

} // namespace
} // namespace korvel
