/*
 * Turns UTF-8 text into lines and lines into RGBA pixels, with the measuring of text left to a
 * pair of functions that the caller supplies. Layout checks the style, then breaks each paragraph
 * by those functions and derives the image size from the lines. Rendering truncates that size to
 * whole pixels, fills the background and blends the text over it by coverage. A renderer must be
 * given the same style for both steps, since the layout carries sizes but no font or colours. The
 * fake renderer here runs that path with fixed cells; a resolver for font files is separate from
 * it.
 */
#include "platform/TextRenderer.h"

#include "kit/Errors.h"
#include "platform/detail/LineBreaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace detail {

// Steps over one lead byte and then its continuation bytes (10xxxxxx), so a cut never splits a
// character: one character of "éa" is 2 bytes. A text with fewer characters gives its whole
// length.
size_t utf8Prefix(std::string_view text, size_t characters) {
    size_t bytes = 0;
    for (size_t n = 0; n < characters && bytes < text.size(); ++n) {
        ++bytes;
        while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
            ++bytes;
        }
    }
    return bytes;
}

size_t characterCount(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

Measure fixedCells(double cell) {
    return {[cell](std::string_view s) { return cell * static_cast<double>(characterCount(s)); },
            [cell](std::string_view s, double width) {
                return utf8Prefix(s, static_cast<size_t>(std::max(0.0, std::floor(width / cell))));
            }};
}

std::vector<std::string> breakLines(std::string_view text, double maxwidth, const Measure& measure,
                                    double* widest) {
    std::vector<std::string> lines;
    double wide = 0;
    size_t start = 0;
    // "<=" lets an empty text give one empty line, and "a\n" give "a" and an empty line. Without a
    // newline, start ends at size + 1, which stops the loop.
    while (start <= text.size()) {
        const size_t newline = std::min(text.find('\n', start), text.size());
        std::string_view rest = text.substr(start, newline - start);
        start = newline + 1;
        const double natural = measure.width(rest);
        wide = std::max(wide, natural);
        if (natural <= maxwidth) {
            lines.emplace_back(rest);
            continue;
        }
        // A line ends at the last blank among what fits, or inside a word that alone is too wide;
        // every line holds at least one character.
        while (!rest.empty()) {
            size_t fits = measure.fit(rest, maxwidth);
            if (fits >= rest.size()) {
                lines.emplace_back(rest);
                break;
            }
            // A measure may report that nothing fits; taking one character anyway keeps the loop
            // moving, at the cost of a line wider than the maximum.
            fits = std::max(fits, utf8Prefix(rest, 1));
            // The search includes the byte just after what fits, because a blank there is dropped
            // and needs no room. With 7-pixel cells and a maximum of 40, "hello world" fits 5
            // bytes, the blank is at 5, and the lines are "hello" and "world". A blank at 0 is
            // passed over, as it would give an empty line.
            const size_t blank = rest.rfind(' ', fits);
            if (blank != std::string_view::npos && blank > 0) {
                lines.emplace_back(rest.substr(0, blank));
                rest.remove_prefix(blank + 1);
            } else {
                lines.emplace_back(rest.substr(0, fits));
                rest.remove_prefix(fits);
            }
        }
    }
    if (widest != nullptr) {
        *widest = wide;
    }
    return lines;
}

TextLayout layoutLines(std::string_view text, double maxwidth, double lineHeight,
                       const Measure& measure) {
    TextLayout result;
    // The natural one-line width of the widest paragraph: a text that wraps is the maximum wide.
    double widest = 0;
    result.lines = breakLines(text, maxwidth, measure, &widest);
    result.width = std::min(widest, maxwidth);
    result.lineHeight = lineHeight;
    result.height = lineHeight * static_cast<double>(result.lines.size());
    return result;
}

void checkArguments(const TextStyle& style, double maxwidth) {
    // Written as a negated ">=" so that NaN is refused too. An infinite maximum width passes the
    // check below and means no wrapping.
    if (!(style.fontsize >= 1) || !std::isfinite(style.fontsize)) {
        throw kit::ArgumentError("Text: the font size must be at least 1");
    }
    if (!(maxwidth >= 1)) {
        throw kit::ArgumentError("Text: the maximum width must be at least 1");
    }
}

TextPixels background(const TextLayout& layout, const TextStyle& style) {
    TextPixels image;
    image.width = static_cast<int>(layout.width);
    image.height = static_cast<int>(layout.height);
    const size_t rowBytes = size_t(image.width) * 4;
    const Rgba& bg = style.background;
    // One row by hand, then whole rows copied: no pass that only zeroes.
    std::vector<uint8_t> row(rowBytes);
    for (size_t i = 0; i < rowBytes; i += 4) {
        row[i] = bg.r;
        row[i + 1] = bg.g;
        row[i + 2] = bg.b;
        row[i + 3] = bg.a;
    }
    image.rgba.reserve(rowBytes * size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        image.rgba.insert(image.rgba.end(), row.begin(), row.end());
    }
    return image;
}

namespace {

// Source over a pixel in straight alpha, in whole numbers but for one reciprocal.
inline void blend(uint8_t* p, uint8_t coverage, const Rgba& color) {
    // Adding 127 before dividing by 255 rounds to the nearest whole alpha.
    const uint32_t as = (uint32_t(coverage) * color.a + 127) / 255;
    if (as == 255) {
        p[0] = color.r;
        p[1] = color.g;
        p[2] = color.b;
        p[3] = 255;
        return;
    }
    // The backdrop keeps only the share the text leaves, so as + ab never passes 255. White at
    // coverage 128 over opaque black gives as 128, ab 127, out 255 and channels of 128.
    const uint32_t ab = (uint32_t(p[3]) * (255 - as) + 127) / 255;
    const uint32_t out = as + ab;
    // Both alphas are zero: there is no colour to average, and the reciprocal would divide by
    // zero.
    if (out == 0) {
        return;
    }
    const float inv = 1.0f / static_cast<float>(out);
    auto mix = [as, ab, inv](uint8_t s, uint8_t b) {
        return static_cast<uint8_t>(static_cast<float>(s * as + b * ab) * inv + 0.5f);
    };
    p[0] = mix(color.r, p[0]);
    p[1] = mix(color.g, p[1]);
    p[2] = mix(color.b, p[2]);
    p[3] = static_cast<uint8_t>(out);
}

} // namespace

void paint(TextPixels& image, int x, int y, uint8_t coverage, const Rgba& color) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || coverage == 0) {
        return;
    }
    blend(&image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4], coverage, color);
}

// Precomputes the blended pixel for each coverage over the plain background. Entries hold the four
// bytes in memory order, so they are copied with memcpy and not read as numbers.
std::array<uint32_t, 256> coverageTable(const TextStyle& style) {
    std::array<uint32_t, 256> table{};
    const Rgba& bg = style.background;
    for (int c = 0; c < 256; ++c) {
        uint8_t p[4] = {bg.r, bg.g, bg.b, bg.a};
        if (c != 0) {
            blend(p, static_cast<uint8_t>(c), style.color);
        }
        std::memcpy(&table[static_cast<size_t>(c)], p, 4);
    }
    return table;
}

// Coverage is the top byte of each source pixel. A table overwrites the row, so it may be passed
// only while the row is still pure background; on a row that already holds glyphs it would erase
// them, and null blends instead.
void paintRow(TextPixels& image, int y, const uint32_t* coverage, int count, const Rgba& color,
              const std::array<uint32_t, 256>* table) {
    if (y < 0 || y >= image.height) {
        return;
    }
    const int n = std::min(count, image.width);
    uint8_t* row = &image.rgba[size_t(y) * size_t(image.width) * 4];
    if (table != nullptr) {
        // The row holds only background, which is the table's entry for coverage 0.
        for (int x = 0; x < n; ++x) {
            std::memcpy(row + size_t(x) * 4, &(*table)[coverage[x] >> 24], 4);
        }
        return;
    }
    for (int x = 0; x < n; ++x) {
        const auto c = static_cast<uint8_t>(coverage[x] >> 24);
        if (c != 0) {
            blend(row + size_t(x) * 4, c, color);
        }
    }
}

} // namespace detail

FontResolver bundleFonts(const std::string& bundleRoot) {
    return [bundleRoot](const std::string& family) {
        const std::string folder = bundleRoot + "/assets/fonts/";
        // The empty name is tested apart because all_of is true for an empty range. A name such as
        // "../x" has "." and "/" and gets the default font, so a family cannot lead out of the
        // folder.
        const bool plain = !family.empty() && std::all_of(family.begin(), family.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_';
        });
        return folder + (plain ? family : std::string("NanumMyeongjo")) + ".ttf";
    };
}

namespace {

// Size 15 gives cells 7 wide and 15 high. The floor of 1 matters at size 1, where the half
// truncates to 0 and fixedCells would divide by it.
int cellWidth(const TextStyle& style) {
    return std::max(1, static_cast<int>(style.fontsize / 2));
}

int cellHeight(const TextStyle& style) {
    return std::max(1, static_cast<int>(style.fontsize));
}

} // namespace

TextLayout FakeTextRenderer::layout(const std::string& text, const TextStyle& style,
                                    double maxwidth) {
    detail::checkArguments(style, maxwidth);
    families.push_back(style.fontfamily);
    return detail::layoutLines(text, maxwidth, cellHeight(style),
                               detail::fixedCells(cellWidth(style)));
}

TextPixels FakeTextRenderer::render(const TextLayout& layout, const TextStyle& style) {
    ++renders;
    TextPixels image = detail::background(layout, style);
    const int cw = cellWidth(style);
    const int ch = cellHeight(style);
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const int top = static_cast<int>(i) * ch;
        // Blanks count as characters and are painted too. A line wider than the image is clipped
        // by paint.
        const int width = cw * static_cast<int>(detail::characterCount(layout.lines[i]));
        for (int y = top; y < top + ch; ++y) {
            for (int x = 0; x < width; ++x) {
                detail::paint(image, x, y, 255, style.color);
            }
        }
    }
    return image;
}

} // namespace platform
