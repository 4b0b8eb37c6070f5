#include "WavefrontFuzzTargets.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/addons/loaders/MTLLoader.h"
#include "lib3d/textures/Texture.h"

#include <memory>
#include <string>
#include <string_view>

namespace fuzz {

namespace {

// Makes every material of the library; each texture is a new empty one, answered at once.
class FakeTextures : public lib3d::loaders::MaterialCreator {
public:
    using MaterialCreator::MaterialCreator;
    kit::Future<std::shared_ptr<lib3d::Texture>> loadTexture(std::string,
                                                             std::optional<int>) override {
        co_return std::make_shared<lib3d::Texture>();
    }
};

} // namespace

int mtlText(const uint8_t* data, size_t size) {
    kit::ConsoleCapture quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<lib3d::loaders::MaterialCreator> parsed;
    try {
        parsed = lib3d::loaders::MTLLoader().parse(text, "assets/m/");
    } catch (const kit::FormatError&) {
        return 0;
    }
    auto creator = std::make_shared<FakeTextures>("assets/m/", kit::Map{{"normalizeRGB", true}});
    creator->setMaterials(parsed->materialsInfo);
    // One name after the other, so that a failing material does not stop the rest.
    for (const auto& entry : creator->materialsInfo) {
        auto made = creator->create(entry.first);
        if (made.hasError()) {
            try {
                made.get();
            } catch (const kit::Error&) {
            }
        }
    }
    return 0;
}

} // namespace fuzz

#ifdef ZARVANE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::mtlText(data, size);
}
#endif
