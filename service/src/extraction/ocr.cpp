#include "ocr.h"

#include "language_data.h"
#include "parse.h"

#include <tesseract/baseapi.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace korvel::extraction {

namespace {

PixPtr grey(Pix* image) {
    if (pixGetDepth(image) == 8 && !pixGetColormap(image))
        return PixPtr(pixClone(image));
    PixPtr converted(pixConvertTo8(image, 0));
    if (!converted)
        throw std::runtime_error("the image's colour format cannot be read");
    return converted;
}

// Ruled lines of tables and boxes touch the letters and make Tesseract misread them; they are
// found as long thin runs of ink and painted white before reading.
void remove_rules(Pix* grey) {
    PixPtr binary(pixConvertTo1(grey, 170));
    if (!binary)
        return;
    PixPtr horizontal(pixOpenBrick(nullptr, binary.get(), 81, 1));
    PixPtr vertical(pixOpenBrick(nullptr, binary.get(), 1, 81));
    if (!horizontal || !vertical)
        return;
    PixPtr rules(pixOr(nullptr, horizontal.get(), vertical.get()));
    PixPtr wide(pixDilateBrick(nullptr, rules.get(), 3, 3));
    pixPaintThroughMask(grey, wide.get(), 0, 0, 255);
}

// What OCR commonly gets wrong in numbers and references: a semicolon for a decimal comma,
// dashes for hyphens.
std::string mend(std::string text) {
    for (const std::string dash : {"\u2013", "\u2014", "\u2012"})
        for (auto at = text.find(dash); at != std::string::npos; at = text.find(dash))
            text.replace(at, dash.size(), "-");
    for (size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == ';' && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 1])))
            text[i] = ',';
    return text;
}

} // namespace

namespace {

// A reading engine for the languages, or null when their data is not installed.
std::unique_ptr<tesseract::TessBaseAPI> reader(const std::string& languages,
                                               const std::string& tessdata_dir) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(tessdata_dir.empty() ? nullptr : tessdata_dir.c_str(), languages.c_str(),
                  tesseract::OEM_LSTM_ONLY) != 0)
        return nullptr;
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // Keeps the spaces between columns, which the line grouping relies on.
    api->SetVariable("preserve_interword_spaces", "1");
    return api;
}

bool among(const std::string& languages, const std::string& language) {
    return ("+" + languages + "+").find("+" + language + "+") != std::string::npos;
}

} // namespace

Ocr::Ocr(const std::string& languages, const std::string& tessdata_dir)
    : languages_(languages), tessdata_dir_(tessdata_dir), api_(reader(languages, tessdata_dir)) {
    if (!api_)
        throw std::runtime_error("OCR data for " + languages + " is not installed");
    auto orientation = std::make_unique<tesseract::TessBaseAPI>();
    if (orientation->Init(tessdata_dir.empty() ? nullptr : tessdata_dir.c_str(), "osd",
                          tesseract::OEM_TESSERACT_ONLY) == 0) {
        orientation->SetPageSegMode(tesseract::PSM_OSD_ONLY);
        orientation_ = std::move(orientation);
    }
}

Ocr::~Ocr() {
    api_->End();
    for (auto& [language, api] : by_language_)
        if (api)
            api->End();
    if (orientation_)
        orientation_->End();
}

int Ocr::quarter_turns_to_upright(Pix* grey) {
    if (!orientation_)
        return 0;
    orientation_->SetImage(grey);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float script_confidence = 0;
    const bool found =
        orientation_->DetectOrientationScript(&degrees, &confidence, &script, &script_confidence);
    orientation_->Clear();
    // Below this the guess is no better than the page as it came; most pages come upright.
    constexpr float kSure = 2.0f;
    if (!found || confidence < kSure || degrees % 90 != 0)
        return 0;
    // `degrees` is how far the page is turned clockwise: turning it on to a full circle
    // brings it upright.
    return (4 - degrees / 90) % 4;
}

Page Ocr::read(Pix* image, double scale) {
    PixPtr page = grey(image);
    const int turns = quarter_turns_to_upright(page.get());
    if (turns != 0)
        page.reset(pixRotateOrth(page.get(), turns));
    const int w = pixGetWidth(page.get()), h = pixGetHeight(page.get());

    // Straighten a skew of a few degrees: lines, columns and ruled lines then run as printed.
    // The straightened page keeps the size and middle of the page as given (the corners it
    // turns out of are margins), so its boxes turn back about that same middle.
    l_float32 angle = 0, conf = 0;
    PixPtr straight;
    PixPtr binary(pixConvertTo1(page.get(), 160));
    if (binary && pixFindSkew(binary.get(), &angle, &conf) == 0 && conf > 2.5f &&
        std::fabs(angle) > 0.1f && std::fabs(angle) < 5.0f) {
        straight.reset(pixRotate(page.get(), static_cast<l_float32>(angle * M_PI / 180.0),
                                 L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    } else {
        angle = 0;
    }
    Pix* input = straight ? straight.get() : page.get();
    // Only once straight do the rules run along the rows and columns they are looked for in.
    remove_rules(input);

    Page out;
    out.width = static_cast<int>(std::lround(w * scale));
    out.height = static_cast<int>(std::lround(h * scale));
    out.quarter_turns = turns;
    out.skew_degrees = angle;
    out.words = recognise(*api_, input, scale);
    // The first reading, with the configured data, is good enough to tell the page's language
    // from its label words; only a page in another language pays for a second reading.
    std::vector<std::string> folded;
    for (const auto& word : out.words)
        folded.push_back(fold(word.text));
    const auto language = page_language(folded);
    if (!language.empty() && !among(languages_, language))
        if (auto* api = engine_for(language))
            out.words = recognise(*api, input, scale);
    return out;
}

tesseract::TessBaseAPI* Ocr::engine_for(const std::string& language) {
    auto [slot, added] = by_language_.try_emplace(language);
    // English beside it: invoices abroad borrow English words and names.
    if (added)
        slot->second = reader(language == "eng" ? language : language + "+eng", tessdata_dir_);
    return slot->second.get();
}

std::vector<Word> Ocr::recognise(tesseract::TessBaseAPI& api, Pix* input, double scale) {
    std::vector<Word> words;
    api.SetImage(input);
    api.SetSourceResolution(static_cast<int>(std::lround(300 / scale)));
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return words;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it)
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            if (!text || !text[0])
                continue;
            int x0, y0, x1, y1;
            if (!it->BoundingBox(tesseract::RIL_WORD, &x0, &y0, &x1, &y1))
                continue;
            // Specks and the remains of ruled lines are not words.
            if (y1 - y0 < 12 || x1 - x0 < 4)
                continue;
            words.push_back(Word{mend(text.get()), static_cast<int>(std::lround(x0 * scale)),
                                 static_cast<int>(std::lround(y0 * scale)),
                                 static_cast<int>(std::lround((x1 - x0) * scale)),
                                 static_cast<int>(std::lround((y1 - y0) * scale)),
                                 it->Confidence(tesseract::RIL_WORD) / 100.0f});
        } while (it->Next(tesseract::RIL_WORD));
    api.Clear();
    return words;
}

void read_pages_on_one_thread(char** argv) {
    if (std::getenv("OMP_THREAD_LIMIT"))
        return;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);
}

} // namespace korvel::extraction
