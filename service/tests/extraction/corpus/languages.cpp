/*
 * Holds, for each invoice language, the fixed tables a generated invoice draws from: the OCR
 * language string, words for company names, legal forms, twelve item descriptions, twelve month
 * names and a long-date printf pattern. locale_of maps a Language value to one of five static
 * Locale constants by its ordinal, so the array's order must follow the enum's order. German and
 * Italian reuse the English company words and Croatian reuses the Slovenian ones, so those locales
 * differ in legal forms, items, months and date pattern.
 */
#include "languages.h"

#include <cstddef>

namespace korvel::corpus {

namespace {

// Named once so that both the Slovenian and the Croatian locale can be built from it; each Locale
// keeps its own copy, since company_words is a vector held by value.
const std::vector<const char*> kSlCompanies{
    "Kovinoplastika",      "Elektro Tehna",   "Gradnje Kos",      "Mlinarstvo Zrno",
    "Informatika Plus",    "Lesnina Jelka",   "Tiskarna Črka",    "Avtoservis Šmid",
    "Svetovanje Žagar",    "Vrtnarstvo Lipa", "Hladilna tehnika", "Pekarna Klas",
    "Transport Brezovnik", "Čistilni servis"};
// Shared by the English, German and Italian locales.
const std::vector<const char*> kEnCompanies{
    "Northwind Trading",     "Blue Harbor Systems", "Acme Supplies",     "Granite Logistics",
    "Silverline Consulting", "Redwood Office",      "Maple Print Works", "Harbour Freight",
    "Atlas Cleaning",        "Bright Lamp"};

// Fields follow Locale's declaration order. The long-date pattern takes day, month name and year
// in that order, so day 15 of month 1 prints as "15. januar 2026".
const Locale kSl{"slv+eng",
                 kSlCompanies,
                 {"d.o.o.", "d.d.", "s.p."},
                 {"Svetovalne storitve", "Vzdrževanje strežnika", "Pisarniški material",
                  "Tonerji za tiskalnik", "Prevoz blaga", "Najem opreme",
                  "Licenca programske opreme", "Čiščenje prostorov", "Servis vozila",
                  "Kruh in pecivo", "Knjige in revije", "Električna energija"},
                 {"januar", "februar", "marec", "april", "maj", "junij", "julij", "avgust",
                  "september", "oktober", "november", "december"},
                 "%d. %s %d"};

// Loads the Slovenian OCR data first because an English invoice's supplier is Slovenian; the
// pattern has no point after the day, giving "15 January 2026".
const Locale kEn{"slv+eng",
                 kEnCompanies,
                 {"Ltd", "GmbH", "LLC", "Limited"},
                 {"Consulting services", "Server maintenance", "Office supplies", "Printer toner",
                  "Freight transport", "Equipment rental", "Software licence", "Office cleaning",
                  "Vehicle service", "Catering", "Books and journals", "Electricity"},
                 {"January", "February", "March", "April", "May", "June", "July", "August",
                  "September", "October", "November", "December"},
                 "%d %s %d"};

// German invoices offer one legal form, so every German supplier name ends in "GmbH".
const Locale kDe{"deu+eng",
                 kEnCompanies,
                 {"GmbH"},
                 {"Beratungsleistungen", "Serverwartung", "Büromaterial", "Druckertoner",
                  "Frachtkosten", "Gerätemiete", "Softwarelizenz", "Büroreinigung",
                  "Fahrzeugservice", "Bewirtung", "Bücher und Zeitschriften", "Strom"},
                 {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August",
                  "September", "Oktober", "November", "Dezember"},
                 "%d. %s %d"};

// Croatian writes the month in the genitive and ends the date with a point.
const Locale kHr{"hrv+eng",
                 kSlCompanies,
                 {"d.o.o."},
                 {"Savjetodavne usluge", "Održavanje poslužitelja", "Uredski materijal",
                  "Toneri za pisač", "Prijevoz robe", "Najam opreme", "Licenca softvera",
                  "Čišćenje prostora", "Servis vozila", "Ugostiteljske usluge", "Knjige i časopisi",
                  "Električna energija"},
                 {"siječnja", "veljače", "ožujka", "travnja", "svibnja", "lipnja", "srpnja",
                  "kolovoza", "rujna", "listopada", "studenoga", "prosinca"},
                 "%d. %s %d."};

// Same pattern as English, but with lower-case Italian months: "15 gennaio 2026".
const Locale kIt{"ita+eng",
                 kEnCompanies,
                 {"S.r.l."},
                 {"Servizi di consulenza", "Manutenzione server", "Materiale d'ufficio",
                  "Toner per stampante", "Trasporto merci", "Noleggio attrezzature",
                  "Licenza software", "Pulizia uffici", "Assistenza veicoli", "Servizio catering",
                  "Libri e riviste", "Energia elettrica"},
                 {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto",
                  "settembre", "ottobre", "novembre", "dicembre"},
                 "%d %s %d"};

} // namespace

// Indexes by the enum's underlying value: Sl 0, En 1, De 2, Hr 3, It 4.
const Locale& locale_of(Language language) {
    // Built once on the first call; it holds pointers, so the Locale constants themselves are
    // never copied.
    static const std::array<const Locale*, 5> all{&kSl, &kEn, &kDe, &kHr, &kIt};
    return *all[static_cast<std::size_t>(language)];
}

} // namespace korvel::corpus
