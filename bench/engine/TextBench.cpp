// A text image of a 60-character label: Texture::makeText (layout, the size checks, painting over
// the background, the DataTexture) against the raw SDL2_ttf wrapped render laid over the same
// background. Target: within 1.2 x. Both use the installed NanumMyeongjo at 20 pixels, 300 wide.
#include "engine/Texture.h"
#include "engine/World.h"
#include "kit/EventLoop.h"
#include "platform/Platform.h"
#include "platform/TextRenderer.h"

#include <SDL2/SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* Font = "/usr/share/fonts/truetype/nanum/NanumMyeongjo.ttf";
constexpr const char* Label = "Welcome to the temple court, traveller; the gate opens at dawn";

void BM_MakeText(benchmark::State& state) {
    auto loop = std::make_shared<kit::EventLoop>();
    engine::World::current().start(loop);
    platform::Services services;
    services.loop = loop.get();
    services.text = std::make_shared<platform::TtfTextRenderer>(
            [](const std::string&) { return std::string(Font); });
    platform::ScopedServices scope(std::move(services));
    for (auto _ : state) {
        auto made = engine::Texture::makeText(Label, 0xFFFFFFFF, 0xFF000000, 0.5, 20, 300);
        benchmark::DoNotOptimize(made.get().texture.get());
    }
    engine::World::current().reset();
}
BENCHMARK(BM_MakeText);

// Straight-alpha source over of `coverage` of an opaque-or-not colour onto a background pixel, in
// whole numbers but for one reciprocal.
uint32_t over(uint8_t coverage, const SDL_Color& color, const SDL_Color& background) {
    const uint32_t as = (uint32_t(coverage) * color.a + 127) / 255;
    uint8_t p[4] = {background.r, background.g, background.b, background.a};
    if (as == 255) {
        p[0] = color.r, p[1] = color.g, p[2] = color.b, p[3] = 255;
    } else if (const uint32_t ab = (uint32_t(background.a) * (255 - as) + 127) / 255;
               as + ab != 0) {
        const float inv = 1.0f / static_cast<float>(as + ab);
        const uint8_t source[3] = {color.r, color.g, color.b};
        for (int c = 0; c < 3; ++c) {
            p[c] = static_cast<uint8_t>(static_cast<float>(source[c] * as + p[c] * ab) * inv +
                                        0.5f);
        }
        p[3] = static_cast<uint8_t>(as + ab);
    }
    uint32_t out;
    std::memcpy(&out, p, 4);
    return out;
}

// The raw SDL2_ttf wrapped render of the same label, laid over the same half-opaque black
// background: the background filled, then each pixel read from a table of the 256 coverages over
// it (the colours are fixed per call, so the table is made per call too).
void BM_MakeTextRawTtf(benchmark::State& state) {
    TTF_Init();
    TTF_Font* font = TTF_OpenFontDPI(Font, 20, 72, 72);
    const SDL_Color text{255, 255, 255, 255};
    const SDL_Color background{0, 0, 0, 128};
    std::vector<uint32_t> image;
    for (auto _ : state) {
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, Label, text, 300);
        uint32_t table[256];
        for (int c = 0; c < 256; ++c) {
            table[c] = over(static_cast<uint8_t>(c), text, background);
        }
        image.assign(size_t(s->w) * size_t(s->h), table[0]);
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                                                size_t(y) * s->pitch);
            uint32_t* out = image.data() + size_t(y) * s->w;
            for (int x = 0; x < s->w; ++x) {
                out[x] = table[row[x] >> 24]; // blended surfaces are ARGB: coverage in the top byte
            }
        }
        SDL_FreeSurface(s);
        benchmark::DoNotOptimize(image.data());
    }
    TTF_CloseFont(font);
    TTF_Quit();
}
BENCHMARK(BM_MakeTextRawTtf);

} // namespace
