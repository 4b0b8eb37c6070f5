// The SDL2_ttf text renderer. SDL_ttf needs no video subsystem: glyphs come back as software
// surfaces, which are copied out and freed here.
#include "kit/Errors.h"
#include "platform/TextRenderer.h"
#include "platform/detail/LineBreaker.h"

#include <SDL2/SDL_ttf.h>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace platform {

struct TtfTextRenderer::Impl {
    FontResolver fonts;
    // Open fonts by (file, pixel size), closed with the renderer.
    std::map<std::pair<std::string, int>, TTF_Font*> open;
    bool initialised = false;

    ~Impl() {
        for (auto& [key, font] : open) {
            TTF_CloseFont(font);
        }
        if (initialised) {
            TTF_Quit();
        }
    }

    TTF_Font* font(const TextStyle& style) {
        const std::string file = fonts(style.fontfamily);
        const int size = static_cast<int>(std::lround(std::min(style.fontsize, 4096.0)));
        const auto key = std::make_pair(file, size);
        if (auto it = open.find(key); it != open.end()) {
            return it->second;
        }
        TTF_Font* f = TTF_OpenFontDPI(file.c_str(), size, 72, 72);
        if (f == nullptr) {
            throw kit::Error("Text: cannot open the font " + file + ": " + TTF_GetError());
        }
        TTF_SetFontStyle(f, TTF_STYLE_NORMAL);
        open.emplace(key, f);
        return f;
    }
};

TtfTextRenderer::TtfTextRenderer(FontResolver fonts) : impl_(std::make_unique<Impl>()) {
    impl_->fonts = std::move(fonts);
    if (TTF_Init() != 0) {
        throw kit::Error(std::string("Text: SDL_ttf does not start: ") + TTF_GetError());
    }
    impl_->initialised = true;
}

TtfTextRenderer::~TtfTextRenderer() = default;

TextLayout TtfTextRenderer::layout(const std::string& text, const TextStyle& style,
                                   double maxwidth) {
    detail::checkArguments(style, maxwidth);
    TTF_Font* font = impl_->font(style);
    // SDL_ttf shapes a whole string per call: one call for a paragraph's width, one for each line
    // that must be cut from it.
    std::string piece;
    detail::Measure measure{
            [font, &piece](std::string_view s) {
                if (s.empty()) {
                    return 0.0;
                }
                piece.assign(s);
                int w = 0;
                int h = 0;
                return TTF_SizeUTF8(font, piece.c_str(), &w, &h) == 0 ? static_cast<double>(w)
                                                                      : 0.0;
            },
            [font, &piece](std::string_view s, double width) -> size_t {
                piece.assign(s);
                int extent = 0;
                int count = 0;
                const int limit = static_cast<int>(std::min(width, 1e9));
                if (TTF_MeasureUTF8(font, piece.c_str(), limit, &extent, &count) != 0) {
                    return 0;
                }
                return detail::utf8Prefix(s, static_cast<size_t>(std::max(count, 0)));
            }};
    return detail::layoutLines(text, maxwidth, TTF_FontLineSkip(font), measure);
}

TextPixels TtfTextRenderer::render(const TextLayout& layout, const TextStyle& style) {
    TTF_Font* font = impl_->font(style);
    TextPixels image = detail::background(layout, style);
    const SDL_Color white{255, 255, 255, 255};
    const auto table = detail::coverageTable(style);
    int paintedTo = 0;
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const std::string& line = layout.lines[i];
        if (line.empty()) {
            continue;
        }
        SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, line.c_str(), white);
        if (glyphs == nullptr) {
            throw kit::Error(std::string("Text: the line cannot be drawn: ") + TTF_GetError());
        }
        // Blended surfaces are 32-bit ARGB: the coverage is the alpha byte.
        const int top = static_cast<int>(std::lround(static_cast<double>(i) * layout.lineHeight));
        const auto* pixels = static_cast<const uint8_t*>(glyphs->pixels);
        const int rows = std::min(glyphs->h, image.height - top);
        const int cols = std::min(glyphs->w, image.width);
        for (int y = 0; y < rows; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * glyphs->pitch);
            // Rows that an earlier line reached blend pixel by pixel; the rest read the table.
            detail::paintRow(image, top + y, row, cols, style.color,
                             top + y >= paintedTo ? &table : nullptr);
        }
        paintedTo = std::max(paintedTo, top + rows);
        SDL_FreeSurface(glyphs);
    }
    return image;
}

} // namespace platform
