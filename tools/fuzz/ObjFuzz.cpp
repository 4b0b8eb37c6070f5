#include "WavefrontFuzzTargets.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/addons/loaders/MTLLoader.h"
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/objects/Group.h"

#include <memory>
#include <string>
#include <string_view>

namespace fuzz {

namespace {

// Answers a shared material for names of odd length and none for the others, so both the
// creator's materials (converted for lines and points) and the loader's defaults are built.
class FakeCreator : public lib3d::loaders::MaterialCreator {
public:
    kit::Future<std::shared_ptr<lib3d::Material>> create(std::string name) override {
        if (name.size() % 2 == 0) {
            co_return nullptr;
        }
        if (!shared_) {
            shared_ = std::make_shared<lib3d::MeshPhongMaterial>();
        }
        co_return shared_;
    }

private:
    std::shared_ptr<lib3d::Material> shared_;
};

} // namespace

int objText(const uint8_t* data, size_t size) {
    kit::ConsoleCapture quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool withCreator : {false, true}) {
        lib3d::loaders::OBJLoader loader;
        if (withCreator) {
            loader.setMaterials(std::make_shared<FakeCreator>());
        }
        auto future = loader.parse(text);
        if (future.hasError()) {
            try {
                future.get();
            } catch (const kit::FormatError&) {
            }
        } else if (future.isReady()) {
            future.get();
        }
    }
    return 0;
}

} // namespace fuzz

#ifdef ZARVANE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::objText(data, size);
}
#endif
