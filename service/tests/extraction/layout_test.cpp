// Lines and phrases built from words as OCR places them on a scan.
#include "layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

using namespace extraction;

// Puts the words on one page of fixed size and keeps only each phrase's text, line by line, so a
// case compares the grouping and not the boxes.
std::vector<std::vector<std::string>> phrases_by_line(const std::vector<Word>& words) {
    Page page;
    page.width = 2480;
    page.height = 3508;
    page.words = words;
    std::vector<std::vector<std::string>> out;
    // build_lines is asked for page 0. Each line it returns becomes one inner vector, and each of
    // its phrases becomes one string, in the order build_lines gives them.
    for (const auto& line : build_lines(page, 0).lines) {
        out.emplace_back();
        for (const auto& p : line.phrases)
            out.back().push_back(p.text);
    }
    return out;
}

using Lines = std::vector<std::vector<std::string>>;

// Each case lists words with their OCR boxes and the rows of phrases expected from them. Words of
// one line can still split into several phrases, so "Fällig am:" and "1. August 2026" stay apart
// within one row.
TEST(Layout, ARowOfTheRightColumnStaysWholeBesideALowerOrHigherLeftColumn) {
    const struct {
        const char* name;
        std::vector<Word> words;
        Lines want;
    } cases[] = {
        {"a value whose descender reaches below its line",
         {{"3000", 211, 751, 89, 29},
          {"Celje", 317, 750, 89, 37},
          {"Fällig", 1378, 758, 93, 37},
          {"am:", 1488, 766, 65, 22},
          {"1.", 1941, 760, 28, 27},
          {"August", 1986, 760, 129, 35},
          {"2026", 2131, 759, 89, 29},
          {"Land", 211, 805, 90, 29}},
         {{"3000 Celje", "Fällig am:", "1. August 2026"}, {"Land"}}},
        {"a label whose caron reaches above its line",
         {{"ID", 242, 822, 34, 28},
          {"za", 292, 828, 37, 22},
          {"DDV:", 348, 822, 89, 28},
          {"SI14368293", 455, 821, 220, 29},
          {"Št.", 1407, 827, 45, 36},
          {"naročilnice:", 1471, 832, 209, 31},
          {"PO-4297", 1699, 834, 155, 29}},
         {{"ID za DDV: SI14368293", "Št. naročilnice: PO-4297"}}},
        // Lines of one column are rows of their own however close they stand.
        {"lines of one column",
         {{"Osnova", 1300, 1400, 130, 29},
          {"100,00", 2000, 1400, 120, 29},
          {"DDV", 1300, 1440, 80, 29},
          {"22,00", 2000, 1440, 110, 29}},
         {{"Osnova", "100,00"}, {"DDV", "22,00"}}},
        // A monospaced font leaves wide gaps between the words of a label.
        {"the words of a monospaced label",
         {{"Payment", 271, 1823, 151, 35},
          {"reference:", 454, 1822, 212, 29},
          {"SI12", 699, 1822, 85, 29},
          {"1997-270", 814, 1822, 174, 29}},
         {{"Payment reference:", "SI12 1997-270"}}},
    };
    // The case name goes with any mismatch, because the loop runs all cases.
    for (const auto& c : cases)
        EXPECT_EQ(phrases_by_line(c.words), c.want) << c.name;
}

} // namespace
} // namespace korvel
