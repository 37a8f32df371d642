// The language a page's words show, which decides the OCR data of its second reading.
#include "language_data.h"
#include "parse.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace korvel {
namespace {

using namespace extraction;

// Splits the text on whitespace and folds each word, so page_language receives words in their
// folded form: "Factuurnummer" arrives as "factuurnummer" and "Désignation" as "designation", as
// the fold test below shows.
std::vector<std::string> folded_words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(fold(w));
    return out;
}

// Each case pairs the label words of one page with the three-letter code page_language must
// return; an empty code means the words point to no language.
TEST(Language, APageShowsItsLanguageByItsLabelWords) {
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"FACTUUR Factuurnummer 2024-17 Factuurdatum Omschrijving Aantal Totaal excl. btw", "nld"},
        {"FACTURE N° de facture Date d'échéance Désignation Quantité Total HT Total TTC", "fra"},
        {"Factura Número de factura Fecha de emisión Descripción Cantidad Base imponible", "spa"},
        {"SZÁMLA Számla sorszáma Teljesítés dátuma Fizetési határidő Megnevezés Mennyiség", "hun"},
        {"Faktura daňový doklad Datum vystavení Datum splatnosti Odběratel Dodavatel Množství",
         "ces"},
        {"Faktúra Dátum vyhotovenia Dátum splatnosti Odberateľ Dodávateľ Množstvo", "slk"},
        {"Faktura VAT Data wystawienia Sprzedawca Nabywca Ilość Razem do zapłaty", "pol"},
        {"RAČUN Številka računa Datum opravljene storitve Rok plačila Skupaj za plačilo", "slv"},
        {"Rechnung Rechnungsnummer Rechnungsdatum Lieferdatum Bezeichnung Menge Gesamtbetrag",
         "deu"},
        // Words every language borrows say nothing; nor does a page without labels.
        {"IBAN Total 1.210,00 EUR", ""},
        {"Lorem ipsum dolor sit amet", ""},
    };
    // Streaming the text into the message names the failing page, and EXPECT_EQ lets every
    // remaining case run after a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(page_language(folded_words(c.text)), c.want) << c.text;
}

// Every expected string is plain ASCII, so a label printed with its accents compares equal to the
// same label read without them.
TEST(Language, LettersOfEveryLanguageFoldToTheirPlainForm) {
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"Számla sorszáma", "szamla sorszama"},
        {"Dátum splatnosti", "datum splatnosti"},
        {"Odběratel", "odberatel"},
        {"Dodávateľ", "dodavatel"},
        {"Ilość Razem do zapłaty", "ilosc razem do zaplaty"},
        {"Fizetési határidő", "fizetesi hatarido"},
        {"Désignation Quantité", "designation quantite"},
        {"Descripción Año", "descripcion ano"},
        {"Přijemce Úhrada", "prijemce uhrada"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fold(c.text), c.want) << c.text;
}

} // namespace
} // namespace korvel
