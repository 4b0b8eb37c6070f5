#include "platform/TextRenderer.h"

#include "platform/detail/LineBreaker.h"

#include "kit/Errors.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace detail {

namespace {

// The byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) {
        return 4;
    }
    if (lead >= 0xE0) {
        return lead < 0xF0 ? 3 : 1;
    }
    return lead >= 0xC0 ? 2 : 1;
}

// Splits a word wider than the maximum between characters: the longest prefix that fits, at
// least one character, per line.
void breakWord(std::string_view word, double maxwidth, const Measure& measure,
               std::vector<std::string>& lines) {
    while (!word.empty()) {
        size_t end = std::min(word.size(), sequenceLength(static_cast<unsigned char>(word[0])));
        while (end < word.size()) {
            const size_t next =
                    std::min(word.size(),
                             end + sequenceLength(static_cast<unsigned char>(word[end])));
            if (measure(word.substr(0, next)) > maxwidth) {
                break;
            }
            end = next;
        }
        if (end == word.size()) {
            lines.emplace_back(word);
            return;
        }
        lines.emplace_back(word.substr(0, end));
        word.remove_prefix(end);
    }
}

} // namespace

std::vector<std::string> breakLines(std::string_view text, double maxwidth,
                                    const Measure& measure) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t newline = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, newline - start);
        start = newline + 1;
        if (measure(paragraph) <= maxwidth) {
            lines.emplace_back(paragraph);
            continue;
        }
        // Greedy by words; the blanks between words stay inside a line and go at a break.
        std::string line;
        size_t pos = 0;
        while (pos < paragraph.size()) {
            size_t wordEnd = paragraph.find(' ', pos);
            if (wordEnd == std::string_view::npos) {
                wordEnd = paragraph.size();
            }
            const std::string_view word = paragraph.substr(pos, wordEnd - pos);
            pos = wordEnd + 1;
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            if (measure(candidate) <= maxwidth) {
                line = std::move(candidate);
                continue;
            }
            if (!line.empty()) {
                lines.push_back(std::move(line));
                line.clear();
            }
            if (measure(word) <= maxwidth) {
                line = std::string(word);
            } else {
                breakWord(word, maxwidth, measure, lines);
                // The word's last piece may take the next word after it.
                line = std::move(lines.back());
                lines.pop_back();
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

TextLayout layoutLines(std::string_view text, double maxwidth, double lineHeight,
                       const Measure& measure) {
    TextLayout result;
    result.lines = breakLines(text, maxwidth, measure);
    // The natural one-line width of the widest paragraph: a text that wraps is the maximum wide.
    double widest = 0;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        widest = std::max(widest, measure(text.substr(start, end - start)));
        start = end + 1;
    }
    result.width = std::min(widest, maxwidth);
    result.lineHeight = lineHeight;
    result.height = lineHeight * static_cast<double>(result.lines.size());
    return result;
}

void checkArguments(const TextStyle& style, double maxwidth) {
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
    image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
    const Rgba bg = style.background;
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = bg.r;
        image.rgba[i + 1] = bg.g;
        image.rgba[i + 2] = bg.b;
        image.rgba[i + 3] = bg.a;
    }
    return image;
}

void paint(TextPixels& image, int x, int y, uint8_t coverage, const Rgba& color) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || coverage == 0) {
        return;
    }
    uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    // Straight alpha, source over.
    const double as = coverage / 255.0 * color.a / 255.0;
    const double ab = p[3] / 255.0;
    const double out = as + ab * (1 - as);
    if (out <= 0) {
        return;
    }
    auto mix = [&](uint8_t s, uint8_t b) {
        return static_cast<uint8_t>(std::lround((s * as + b * ab * (1 - as)) / out));
    };
    p[0] = mix(color.r, p[0]);
    p[1] = mix(color.g, p[1]);
    p[2] = mix(color.b, p[2]);
    p[3] = static_cast<uint8_t>(std::lround(out * 255));
}

} // namespace detail

FontResolver bundleFonts(const std::string& bundleRoot) {
    return [bundleRoot](const std::string& family) {
        const std::string folder = bundleRoot + "/assets/fonts/";
        const bool plain = !family.empty() && std::all_of(family.begin(), family.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_';
        });
        return folder + (plain ? family : std::string("NanumMyeongjo")) + ".ttf";
    };
}

namespace {

int cellWidth(const TextStyle& style) {
    return std::max(1, static_cast<int>(style.fontsize / 2));
}

int cellHeight(const TextStyle& style) {
    return std::max(1, static_cast<int>(style.fontsize));
}

size_t characters(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

TextLayout FakeTextRenderer::layout(const std::string& text, const TextStyle& style,
                                    double maxwidth) {
    detail::checkArguments(style, maxwidth);
    families.push_back(style.fontfamily);
    const double cell = cellWidth(style);
    return detail::layoutLines(
            text, maxwidth, cellHeight(style),
            [cell](std::string_view s) { return cell * static_cast<double>(characters(s)); });
}

TextPixels FakeTextRenderer::render(const TextLayout& layout, const TextStyle& style) {
    ++renders;
    TextPixels image = detail::background(layout, style);
    const int cw = cellWidth(style);
    const int ch = cellHeight(style);
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const int top = static_cast<int>(i) * ch;
        const int width = cw * static_cast<int>(characters(layout.lines[i]));
        for (int y = top; y < top + ch; ++y) {
            for (int x = 0; x < width; ++x) {
                detail::paint(image, x, y, 255, style.color);
            }
        }
    }
    return image;
}

} // namespace platform
