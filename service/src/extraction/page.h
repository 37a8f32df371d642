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

    int middle() const { return y + height / 2; }
};

struct Page {
    int width = 0, height = 0; // 300-dpi pixels, of the page as read (upright)
    std::vector<Word> words;
    // A scan is read upright and straight: its words, lines and columns stand as printed. The
    // boxes handed out are turned back by `skew_degrees` about the page's middle, then by
    // `quarter_turns` anticlockwise quarter turns, into the page as stored.
    double skew_degrees = 0;
    int quarter_turns = 0; // clockwise quarter turns that made the stored page upright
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
    double skew_degrees = 0; // see Page
    int quarter_turns = 0;   // see Page
};

} // namespace korvel::extraction
