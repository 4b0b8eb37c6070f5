#pragma once
// The line breaking and painting that every text renderer shares.
#include "platform/TextRenderer.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// The natural width of a piece of text in pixels.
using Measure = std::function<double(std::string_view)>;

std::vector<std::string> breakLines(std::string_view text, double maxwidth,
                                    const Measure& measure);
TextLayout layoutLines(std::string_view text, double maxwidth, double lineHeight,
                       const Measure& measure);
// kit::ArgumentError for a font size below 1 or a maximum width below 1.
void checkArguments(const TextStyle& style, double maxwidth);
// The layout's whole-pixel image filled with the background colour.
TextPixels background(const TextLayout& layout, const TextStyle& style);
// Paints the text colour at a coverage over a pixel (source over, straight alpha); outside the
// image nothing.
void paint(TextPixels& image, int x, int y, uint8_t coverage, const Rgba& color);

} // namespace platform::detail
