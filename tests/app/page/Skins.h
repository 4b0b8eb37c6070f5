#pragma once
// Telling the figures' skins apart: every skin of the bundle decoded once, and a figure's skin
// found by the pixels of its first textured mesh.
#include "gl/native_array/NativeArray.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/materials/Material.h"
#include "lib3d/textures/ImageElement.h"
#include "lib3d/textures/Texture.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace app::page::test {

inline const char* const kSkins[] = {
        "assets/actors/citizen/bodyc.png",   "assets/actors/citizen/bodyc2.png",
        "assets/actors/citizen/bodyc3.png",  "assets/actors/citizen/bodyc4.png",
        "assets/actors/citizen/bodyc5.png",  "assets/actors/citizen/bodycf.png",
        "assets/actors/citizen/bodycf2.png", "assets/actors/citizen/bodycf3.png",
        "assets/actors/soldier/bodys.png",   "assets/actors/soldier/bodys2.png",
        "assets/actors/soldier/bodys3.png"};

// The pixels of the first textured mesh below the object, or null.
inline std::shared_ptr<zgl::NativeArrayBase> skinPixels(lib3d::Object3D& obj) {
    std::shared_ptr<zgl::NativeArrayBase> found;
    obj.traverse([&found](lib3d::Object3D& node) {
        if (found || !node.isMesh() || !node.material.isObject()) {
            return;
        }
        auto material = node.material.get<lib3d::Material>();
        if (material && material->map && material->map->source && material->map->source->image()) {
            found = material->map->source->image()->data;
        }
    });
    return found;
}

inline bool samePixels(const zgl::NativeArrayBase& a, const zgl::NativeArrayBase& b) {
    return a.lengthInBytes() == b.lengthInBytes() &&
           std::memcmp(a.rawData(), b.rawData(), static_cast<size_t>(a.lengthInBytes())) == 0;
}

class Skins {
public:
    // Decodes every skin; `wait` runs the loop until its condition holds and gives whether it did.
    void load(const std::function<bool(const std::function<bool()>&)>& wait) {
        for (const char* path : kSkins) {
            auto future = lib3d::loaders::TextureLoader().loadAsync(std::string(path));
            ASSERT_TRUE(wait([&] { return future.isReady(); })) << path;
            skins_[path] = future.get()->source->image()->data;
        }
    }

    // The skin's path, "" for none or an unknown one.
    std::string of(lib3d::Object3D& obj) const {
        auto pixels = skinPixels(obj);
        for (const auto& [path, data] : skins_) {
            if (pixels && data && samePixels(*pixels, *data)) {
                return path;
            }
        }
        return "";
    }

private:
    std::map<std::string, std::shared_ptr<zgl::NativeArrayBase>> skins_;
};

} // namespace app::page::test
