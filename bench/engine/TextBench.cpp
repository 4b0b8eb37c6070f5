// A text image of a 60-character label: Texture::makeText (layout, the size checks, painting over
// the background, the DataTexture) against the raw SDL2_ttf wrapped render and a copy of its
// pixels. Target: within 1.2 x. Both use the installed NanumMyeongjo at 20 pixels, 300 wide.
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

void BM_MakeTextRawTtf(benchmark::State& state) {
    TTF_Init();
    TTF_Font* font = TTF_OpenFontDPI(Font, 20, 72, 72);
    std::vector<uint8_t> copy;
    for (auto _ : state) {
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, Label, {255, 255, 255, 255}, 300);
        copy.resize(size_t(s->w) * size_t(s->h) * 4);
        for (int y = 0; y < s->h; ++y) {
            std::memcpy(copy.data() + size_t(y) * s->w * 4,
                        static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch, size_t(s->w) * 4);
        }
        SDL_FreeSurface(s);
        benchmark::DoNotOptimize(copy.data());
    }
    TTF_CloseFont(font);
    TTF_Quit();
}
BENCHMARK(BM_MakeTextRawTtf);

} // namespace
