// Extraction benchmark: accuracy per field group over the generated corpus and over published
// electronic invoices (see einvoice_accuracy.h), time per text page and per scanned page,
// scaling with page count and the memory peak of a 50-page scan.
//   korvel-extraction-bench [--samples N] [--scans N] [--write DIR]
// --write DIR stores the corpus (PDF, scans, true values) for a look instead of measuring.
// Exits 1 when a figure misses its goal, so `make bench` fails with it.
#include "einvoice_accuracy.h"
#include "engine.h"
#include "ocr.h"
#include "printed_abroad.h"
#include "result_json.h"
#include "sample.h"
#include "scoring.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace korvel;
using namespace korvel::extraction;
using Clock = std::chrono::steady_clock;

namespace {

// Every run generates the same corpus from this seed; the scan, scaling and photo loops use kSeed
// + 1, + 2 and + 3 for corpora of their own.
constexpr std::uint32_t kSeed = 77;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// CPU seconds of this process so far: on a busy machine the wall clock measures the neighbours.
double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User and system time are summed, seconds plus microseconds over 1e6.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper middle: of four sorted values it answers the third.
    // An empty list answers 0.
    return v[v.size() / 2];
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

int write_corpus(const std::string& dir, int n) {
    for (int i = 0; i < n; ++i) {
        const auto s = corpus::make_sample(kSeed, i);
        write(dir + "/" + s.name + ".pdf", s.pdf);
        // Each sample is stored as its PDF, a scan of it, an XML rendering and the true field
        // values as JSON keyed by field name.
        write(dir + "/" + s.name + ".jpg", corpus::scan(s.pdf, {300, 1.0, 5, 75}));
        write(dir + "/" + s.name + ".xml", corpus::eslog_xml(s.invoice));
        nlohmann::json truth;
        for (const auto& [k, v] : s.truth.fields)
            truth[field_info(k).name] = v;
        write(dir + "/" + s.name + ".truth.json", truth.dump(2));
    }
    std::cout << "wrote " << n << " samples to " << dir << "\n";
    return 0;
}

// Runs korvel-extract on the document in a process of its own and answers its peak resident
// memory in MiB, or -1 when it failed. (A fork of this process would inherit OCR threads' locks.)
double child_peak_mib(const std::string& extract_binary, const std::string& bytes) {
    // mkstemp replaces the six X characters with a unique name in place; the file is closed and
    // then written by path.
    char path[] = "/tmp/korvel-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return -1;
    close(fd);
    write(path, bytes);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's output is discarded so it cannot interleave with the benchmark's figures.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(extract_binary.c_str(), extract_binary.c_str(), path, nullptr);
        // Reached only when execl fails; 127 is a nonzero status, so the parent answers -1.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 both reaps the child and fills usage with its own resource figures, not this
    // process's.
    wait4(pid, &status, 0, &usage);
    std::remove(path);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // ru_maxrss is counted in KiB on Linux, so 307200 becomes 300 MiB.
    return usage.ru_maxrss / 1024.0;
}

double percent(int part, int whole) {
    // An empty whole answers 0 instead of dividing by zero.
    return whole ? 100.0 * part / whole : 0;
}

// The figures the product promises, checked together at the end so every one is printed.
class Goals {
public:
    void at_least(const std::string& what, double value, double goal, const char* unit) {
        // Each check only records and prints, so one missed goal does not stop the rest from being
        // shown.
        check(what, value, value >= goal, ">= ", goal, unit);
    }
    void at_most(const std::string& what, double value, double goal, const char* unit) {
        check(what, value, value <= goal, "<= ", goal, unit);
    }
    void holds(const std::string& what, bool held) {
        std::cout << "  " << (held ? "ok    " : "MISSED") << "  " << what << "\n";
        missed_ += held ? 0 : 1;
    }
    int exit_code() const { return missed_ ? 1 : 0; }

private:
    void check(const std::string& what, double value, bool held, const char* relation, double goal,
               const char* unit) {
        std::ostringstream line;
        // Prints the name padded to 40 columns, then the value with one decimal, e.g. "12.5 ms
        // (goal <= 100.0 ms)".
        line << std::fixed << std::setprecision(1) << std::left << std::setw(40) << what
             << std::right << std::setw(8) << value << unit << "  (goal " << relation << goal
             << unit << ")";
        holds(line.str(), held);
    }
    int missed_ = 0;
};

void check_accuracy(Goals& goals, const std::string& kind, const corpus::Score& score,
                    double exact_goal, double wrong_goal) {
    // Exact and wrong are both shares of the header total, so fields counted neither way lower the
    // exact share without raising the wrong one.
    const auto headers = score.headers();
    goals.at_least(kind + ", header fields exact", percent(headers.exact, headers.total()),
                   exact_goal, " %");
    goals.at_most(kind + ", header fields wrong", percent(headers.wrong, headers.total()),
                  wrong_goal, " %");
}

} // namespace

int main(int argc, char** argv) {
    read_pages_on_one_thread(argv);
    std::cout << std::unitbuf; // each figure as soon as it is measured
    // By default one scan per corpus style, before long invoices are skipped.
    int samples = 96, scans = static_cast<int>(corpus::styles().size());
    // korvel-extract stands beside the benchmark in the build tree.
    std::string self = argv[0];
    // With argv[0] holding no slash, rfind answers npos, npos + 1 wraps to 0, and the path is
    // taken relative to the working directory.
    const std::string extract_binary =
        self.substr(0, self.rfind('/') + 1) + "../../src/extraction/korvel-extract";
    // Options act in order, so --samples must come before --write for the written corpus to use
    // it; unknown arguments are ignored.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--samples") && i + 1 < argc)
            samples = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--scans") && i + 1 < argc)
            scans = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--write") && i + 1 < argc)
            return write_corpus(argv[++i], samples);
    }

    corpus::Score text_score, scan_score, photo_score;
    std::vector<double> text_page_ms, scan_page_s, scan_page_cpu_s;
    for (int i = 0; i < samples; ++i) {
        const auto s = corpus::make_sample(kSeed, i);
        const auto t = Clock::now();
        auto r = extract(s.pdf, s.name);
        const double ms = ms_since(t);
        if (!r) {
            std::cerr << s.name << ": " << r.failure->reason << "\n";
            // A failed text extraction adds neither a time nor a score entry.
            continue;
        }
        // Time is divided by the page count the extractor reports, giving a per-page figure.
        text_page_ms.push_back(ms / r.value->page_count);
        text_score.add(s.name, s.truth, *r.value);
    }
    for (int i = 0; i < scans; ++i) {
        const auto s = corpus::make_sample(kSeed + 1, i);
        // Long invoices are skipped here, so scan_page_s.size() and not scans is the count
        // printed.
        if (s.style->long_invoice)
            continue;
        // The options vary with i: (i % 5 - 2) runs from -2 to 2, and odd i takes 8.0 instead of
        // 0.0; i = 3 gives 1.0 and 8.0.
        const auto image = corpus::scan(s.pdf, {300, (i % 5 - 2) * 1.0, i % 2 ? 8.0 : 0.0, 75});
        Options options;
        // OCR gets the languages of the sample's locale.
        options.ocr_languages = corpus::locale_of(s.style->language).ocr_languages;
        const auto t = Clock::now();
        const double cpu = cpu_seconds();
        auto r = extract(image, s.name + ".jpg", options);
        // Times are kept even when extraction fails; only the score needs a result.
        scan_page_s.push_back(ms_since(t) / 1000);
        scan_page_cpu_s.push_back(cpu_seconds() - cpu);
        if (r)
            scan_score.add(s.name, s.truth, *r.value);
    }
    // Phone photos taken at an angle, as the tests take them.
    for (int i : {0, 2, 6, 9}) {
        const auto s = corpus::make_sample(kSeed + 3, i);
        corpus::ScanOptions photo;
        photo.noise = 4;
        photo.perspective = 0.06;
        if (auto r = extract(corpus::scan(s.pdf, photo), s.name + ".jpg"))
            photo_score.add(s.name, s.truth, *r.value);
    }
    text_score.print(std::cout, "Accuracy, text PDFs (" + std::to_string(samples) + " invoices)");
    scan_score.print(std::cout, "Accuracy, 300-dpi scans (" + std::to_string(scan_page_s.size()) +
                                    " invoices)");
    photo_score.print(std::cout, "Accuracy, photos at an angle (4 invoices)");
    const auto einvoices = bench::measure_einvoice_accuracy();
    einvoices.official.print(std::cout, "Accuracy, official EN 16931 examples (" +
                                            std::to_string(einvoices.official_readings) +
                                            " readings: each file bare and attached to a PDF)");
    einvoices.zugferd1_attached.print(std::cout,
                                      "Accuracy, ZUGFeRD 1.0 files with their attachment (" +
                                          std::to_string(einvoices.zugferd1_files) + " files)");
    const auto held_out = bench::read_held_out_invoices(KORVEL_HELD_OUT_DIR);
    held_out.print(std::cout, "Accuracy, ZUGFeRD 1.0 text pages without their attachment");
    const auto held_out_layouts = bench::read_held_out_layouts(kSeed, 6);
    held_out_layouts.print(std::cout, "Accuracy, text PDFs of the held-out layouts");

    std::cout << std::fixed << std::setprecision(1);
    std::cout << "\nSpeed (one core)\n";
    std::cout << "  text page, median                " << std::setw(8) << median(text_page_ms)
              << " ms\n";
    std::cout << "  300-dpi scanned page, median     " << std::setw(8) << median(scan_page_s)
              << " s (CPU " << median(scan_page_cpu_s) << " s)\n";

    // Scaling: the same long invoice cut to 1, 10 and 50 pages, as text and as scans.
    double memory_peak_mib = 0;
    bool every_length_extracted = true;
    std::vector<std::pair<corpus::Invoice, corpus::Style>> docs;
    // Collects the first 50 non-long invoices of this corpus so the 1-, 10- and 50-page documents
    // share their leading pages.
    for (int i = 0; docs.size() < 50; ++i) {
        const auto s = corpus::make_sample(kSeed + 2, i);
        if (!s.style->long_invoice)
            docs.emplace_back(s.invoice, *s.style);
    }
    for (int pages : {1, 10, 50}) {
        const std::vector<std::pair<corpus::Invoice, corpus::Style>> part(docs.begin(),
                                                                          docs.begin() + pages);
        const auto pdf = corpus::draw_pdf(part);
        auto t = Clock::now();
        auto r = extract(pdf, "batch.pdf");
        const double text_ms = ms_since(t);
        // Each length is scanned as an image-only PDF, so the scanned timing goes through OCR for
        // every page.
        const auto scanned = corpus::scan(pdf, {300, 0.5, 4, 75, corpus::ScanFormat::ImagePdf});
        t = Clock::now();
        const double cpu = cpu_seconds();
        auto rs = extract(scanned, "scan.pdf");
        const double scan_s = ms_since(t) / 1000, scan_cpu_s = cpu_seconds() - cpu;
        std::cout << "  " << std::setw(2) << pages << " pages: text " << std::setw(8) << text_ms
                  << " ms (" << text_ms / pages << " ms/page), scanned " << std::setw(7) << scan_s
                  << " s (" << scan_s / pages << " s/page, CPU " << scan_cpu_s / pages << " s/page)"
                  << (r && rs ? "" : "  [an extraction failed]") << "\n";
        // Any failed text or scanned extraction at any length fails the goal below.
        every_length_extracted = every_length_extracted && r && rs;
        if (pages == 50) {
            // Peak memory is measured only for the 50-page scan, in a child process so this
            // process's own allocations do not count.
            memory_peak_mib = child_peak_mib(extract_binary, scanned);
            std::cout << "  memory peak, 50-page scan        " << std::setw(8) << memory_peak_mib
                      << " MiB\n";
        }
    }

    std::cout << "\nGoals\n";
    Goals goals;
    check_accuracy(goals, "text PDFs", text_score, 98, 1);
    // VAT rows are judged on exact share alone, with no goal for wrong rows.
    goals.at_least("text PDFs, VAT rows exact",
                   percent(text_score.vat_rows.exact, text_score.vat_rows.total()), 95, " %");
    check_accuracy(goals, "300-dpi scans", scan_score, 90, 3);
    // The e-invoice goals demand every header field exact and none wrong.
    check_accuracy(goals, "official e-invoice examples", einvoices.official, 100, 0);
    check_accuracy(goals, "ZUGFeRD 1.0 with attachment", einvoices.zugferd1_attached, 100, 0);
    check_accuracy(goals, "ZUGFeRD 1.0 without attachment", held_out, 90, 2);
    // Rules that hold only for the layouts they were worked out on would show here.
    const auto exact_share = [](const corpus::Score& score) {
        return percent(score.headers().exact, score.headers().total());
    };
    // Points of exact share lost on the held-out layouts: 98.5 tuned against 96.0 held out gives
    // 2.5, within 3.
    goals.at_most("held-out layouts, points below the tuned",
                  exact_share(text_score) - exact_share(held_out_layouts), 3, "");
    goals.at_most("text page, median", median(text_page_ms), 100, " ms");
    // CPU time, because the goal is for one core and the wall clock measures the neighbours too.
    goals.at_most("scanned page, median CPU", median(scan_page_cpu_s), 2.5, " s");
    goals.holds("1, 10 and 50 pages extracted, as text and scanned", every_length_extracted);
    // child_peak_mib answers -1 on failure, which would pass the at-most goal below, so this goal
    // catches a run that never finished.
    goals.holds("korvel-extract ran the 50-page scan", memory_peak_mib > 0);
    goals.at_most("memory peak, 50-page scan", memory_peak_mib, 500, " MiB");
    // 1 when any goal was missed, 0 otherwise.
    return goals.exit_code();
}
