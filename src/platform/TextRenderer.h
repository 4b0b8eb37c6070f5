#pragma once
// Text to image: lays a UTF-8 text out in lines no wider than a maximum width and paints it in a
// colour over a background colour, as RGBA rows from the top. Layout comes first and needs no
// pixels, so a caller can refuse a size before anything is rasterised.
//
// Layout: "\n" ends a line; a line wraps before the word that would pass the maximum width, and a
// word wider than it alone breaks between characters. The laid-out width is the widest
// paragraph's natural one-line width capped at the maximum (so a text that wraps is exactly the
// maximum wide); the height is the number of lines times the line height. Font sizes are pixels
// (points at 72 dpi).
//
// Implementations: TtfTextRenderer (SDL2_ttf, no display needed) and FakeTextRenderer (fixed
// cells, for tests that need no font). Used on the loop's thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

struct TextStyle {
    Rgba color;
    Rgba background{0, 0, 0, 0};
    // Pixels; at least 1.
    double fontsize = 14;
    // Empty: the default font.
    std::string fontfamily;
};

struct TextLayout {
    // The lines as laid out, each a piece of the text.
    std::vector<std::string> lines;
    double width = 0;
    double height = 0;
    double lineHeight = 0;
};

// RGBA bytes, `width` * `height` * 4, rows from the top.
struct TextPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class TextRenderer {
public:
    virtual ~TextRenderer() = default;
    // kit::ArgumentError for a font size that is not at least 1 or a maximum width below 1; an
    // error naming the font when it cannot be opened.
    virtual TextLayout layout(const std::string& text, const TextStyle& style, double maxwidth) = 0;
    // The image of a layout (whole pixels: the sizes truncated) with the text painted at (0, 0).
    virtual TextPixels render(const TextLayout& layout, const TextStyle& style) = 0;
};

// A font file for a family name ("" for the default font).
using FontResolver = std::function<std::string(const std::string& family)>;

// The fonts of an installed game: "NanumMyeongjo" and the empty family are
// "<root>/assets/fonts/NanumMyeongjo.ttf"; another family "<root>/assets/fonts/<family>.ttf" when
// its name is plain letters, digits, blanks, "-" and "_", else the default.
FontResolver bundleFonts(const std::string& bundleRoot);

class TtfTextRenderer : public TextRenderer {
public:
    explicit TtfTextRenderer(FontResolver fonts);
    ~TtfTextRenderer() override;
    TtfTextRenderer(const TtfTextRenderer&) = delete;
    TtfTextRenderer& operator=(const TtfTextRenderer&) = delete;

    TextLayout layout(const std::string& text, const TextStyle& style, double maxwidth) override;
    TextPixels render(const TextLayout& layout, const TextStyle& style) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Every character a cell fontsize/2 wide and fontsize high (whole pixels, at least 1), painted as a
// solid block of the text colour; breaks as the real renderer does. Remembers the families asked.
class FakeTextRenderer : public TextRenderer {
public:
    TextLayout layout(const std::string& text, const TextStyle& style, double maxwidth) override;
    TextPixels render(const TextLayout& layout, const TextStyle& style) override;

    std::vector<std::string> families;
    int renders = 0;
};

} // namespace platform
