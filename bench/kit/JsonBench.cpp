// Reading JSON into Value: the kit's direct reader beside the library's own reader that it stands
// for (the same values through the library's events, no tree in between). A model's document is
// read on every load, which is why the direct reader exists; it must stay well ahead of the
// reference to be worth its code.
#include "kit/Json.h"
#include "kit/detail/JsonLibraryReader.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// A glTF-shaped document: nodes with names and transforms, accessors with bounds, long runs of
// numbers, some escapes.
std::string document() {
    std::string text = R"({"asset":{"version":"2.0","generator":"bench \"writer\""},"nodes":[)";
    for (int i = 0; i < 400; ++i) {
        text += (i ? "," : "");
        text += R"({"name":"Bone_)" + std::to_string(i) +
                R"(\u00e9","translation":[0.25,-1.5e-3,)" + std::to_string(i) +
                R"(],"rotation":[0,0.7071067811865476,0,0.7071067811865476],"children":[)" +
                std::to_string(i + 1) + "]}";
    }
    text += R"(],"accessors":[)";
    for (int i = 0; i < 200; ++i) {
        text += (i ? "," : "");
        text += R"({"bufferView":)" + std::to_string(i) +
                R"(,"componentType":5126,"count":1024,"type":"VEC3","min":[-1.0,-2.5,-0.125],"max":[1.0,2.5,0.125]})";
    }
    return text + "]}";
}

void BM_JsonDirectReader(benchmark::State& state) {
    const std::string text = document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kit::parseJson(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonDirectReader);

void BM_JsonLibraryReader(benchmark::State& state) {
    const std::string text = document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kit::detail::parseJsonWithLibrary(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonLibraryReader);

} // namespace
