#pragma once
// The line breaking and painting that every text renderer shares.
#include "platform/TextRenderer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// What a renderer measures: the natural width of a piece of text in pixels, and how many bytes
// of whole characters from its start fit in a width.
struct Measure {
    std::function<double(std::string_view)> width;
    std::function<size_t(std::string_view, double)> fit;
};

// A Measure where every character is `cell` pixels wide.
Measure fixedCells(double cell);
// The number of UTF-8 characters (a stray byte counts as one).
size_t characterCount(std::string_view text);
// The byte length of the first `characters` UTF-8 characters of the text (all of it when fewer).
size_t utf8Prefix(std::string_view text, size_t characters);

// The lines of the text and the widest paragraph's natural width.
std::vector<std::string> breakLines(std::string_view text, double maxwidth, const Measure& measure,
                                    double* widest = nullptr);
TextLayout layoutLines(std::string_view text, double maxwidth, double lineHeight,
                       const Measure& measure);
// kit::ArgumentError for a font size below 1 or a maximum width below 1.
void checkArguments(const TextStyle& style, double maxwidth);
// The layout's whole-pixel image filled with the background colour.
TextPixels background(const TextLayout& layout, const TextStyle& style);
// Paints the text colour at a coverage over a pixel (source over, straight alpha); outside the
// image nothing.
void paint(TextPixels& image, int x, int y, uint8_t coverage, const Rgba& color);
// The text colour over the background at each coverage, as RGBA bytes in one word.
std::array<uint32_t, 256> coverageTable(const TextStyle& style);
// paint for `count` coverages of row y from x = 0, each the top byte of a 32-bit word. `table`
// (from coverageTable), when given, stands for the blend on a row that holds only background.
void paintRow(TextPixels& image, int y, const uint32_t* coverage, int count, const Rgba& color,
              const std::array<uint32_t, 256>* table);

} // namespace platform::detail
