#pragma once

#include "result.h"

#include <string>
#include <vector>

namespace korvel::extraction {

// A word as read from the page, its box in 300-dpi pixels.
struct Word {
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;
    float confidence = 1; // OCR's confidence 0..1; 1 for a text layer
    // The middle of the word's line once a skewed scan is straightened; lines are grouped by
    // it. -1: the box's own middle.
    int row_y = -1;

    int middle() const { return row_y >= 0 ? row_y : y + height / 2; }
};

struct Page {
    int width = 0, height = 0; // 300-dpi pixels
    std::vector<Word> words;
};

// Words of a line that stand close together: a label, a value, or both when written
// "Label: value". The unit of text blocks and of label matching.
struct Phrase {
    std::string text;
    std::string folded; // see fold()
    Box box;
    float confidence = 1;
    std::vector<Word> words;
};

struct Line {
    std::vector<Phrase> phrases; // left to right
    Box box;
};

struct PageLines {
    int index = 0; // 0-based
    int width = 0, height = 0;
    std::vector<Line> lines; // top to bottom
};

} // namespace korvel::extraction
