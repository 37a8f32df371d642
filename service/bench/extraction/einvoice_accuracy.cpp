/*
 * Scores header-field extraction on published electronic invoices, where the truth comes from each
 * invoice's own XML. Every EN 16931 example is read twice, bare and attached to a generated PDF
 * page, and every ZUGFeRD 1.0 PDF is read once with its truth taken from the XML it carries, all
 * into the Score fields of one EinvoiceAccuracy.
 */
#include "einvoice_accuracy.h"

#include "einvoice_truth.h"
#include "engine.h"
#include "pdf_tools.h"
#include "sample.h"

#include <iostream>

namespace korvel::bench {

namespace {

const std::string kData = KORVEL_EXTRACTION_DATA;

// Adds one reading to the score, or only an error line when the XML yields no truth, so such a
// file counts in neither the score nor any miss.
void score(corpus::Score& into, const std::string& name, const std::string& xml,
           const std::string& document) {
    const auto truth = corpus::einvoice_truth(xml);
    if (!truth) {
        std::cerr << name << ": the benchmark reads no invoice from its XML\n";
        return;
    }
    auto r = extraction::extract(document, name);
    if (!r) {
        std::cerr << name << ": " << r.failure->reason << "\n";
        // Every field the XML holds counts as missed.
        extraction::ExtractionResult nothing;
        // A failed extraction is scored as an empty result, so every field the XML holds counts
        // against accuracy instead of dropping the reading.
        nothing.fields = extraction::empty_fields();
        into.add(name, truth->truth, nothing);
        return;
    }
    into.add(name, truth->truth, *r.value);
}

} // namespace

EinvoiceAccuracy measure_einvoice_accuracy() {
    EinvoiceAccuracy out;
    // One generated sample page serves as the carrier PDF for every attached reading.
    const auto page = corpus::make_sample(13, 2).pdf;
    for (const auto& path : corpus::files_under(kData + "/en16931", {".xml"})) {
        const auto xml = corpus::read_file(path);
        const auto name = path.substr(path.rfind('/') + 1);
        score(out.official, name, xml, xml);
        // The same XML serves as truth both times, so the bare and attached readings of a file
        // should score alike.
        score(out.official, name + " (attached)", xml, corpus::attach(page, "factur-x.xml", xml));
        // Counts readings, two per file, for the printed heading.
        out.official_readings += 2;
    }
    for (const auto& path : corpus::files_under(kData + "/zugferd-v1", {".pdf"})) {
        const auto pdf = corpus::read_file(path);
        // The truth is the XML pulled out of the PDF itself, while the extractor receives the
        // whole PDF.
        score(out.zugferd1_attached, path.substr(path.rfind('/') + 1),
              corpus::attached_file(pdf, "ZUGFeRD-invoice.xml"), pdf);
        ++out.zugferd1_files;
    }
    return out;
}

} // namespace korvel::bench
