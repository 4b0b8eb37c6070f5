#pragma once
// MTLLoader reads a Wavefront MTL material library into a MaterialCreator, which turns each named
// material, on request, into a MeshPhongMaterial with its texture maps.
//
// Ownership: the creator owns the materials it made and their textures and hands the same
// instances to every caller that names them, for as long as it lives; it is shared (shared_ptr)
// between the code that loaded it and the OBJ loaders that use it.
#include "kit/Future.h"
#include "kit/OrderedMap.h"
#include "kit/Value.h"
#include "lib3d/loaders/Loader.h"
#include "lib3d/math/Vector2.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lib3d {
class Material;
class Texture;
} // namespace lib3d

namespace lib3d::loaders {

class MaterialCreator {
public:
    // One material record: "name" and the lower-cased keywords of its statements, "ka", "kd",
    // "ks" and "ke" as lists of three doubles, every other keyword as its text.
    using MaterialInfo = kit::Map;
    // Material records by name, in the library's order.
    using Library = kit::OrderedMap<std::string, MaterialInfo>;

    // What getTextureParams finds in a texture statement.
    struct TextureParams {
        lib3d::math::Vector2 scale{1, 1};
        lib3d::math::Vector2 offset{0, 0};
        std::string url;
    };

    // `side` and `wrap` are read from the options here, once.
    explicit MaterialCreator(std::string baseUrl = "", kit::Map options = {});
    virtual ~MaterialCreator() = default;
    MaterialCreator(const MaterialCreator&) = delete;
    MaterialCreator& operator=(const MaterialCreator&) = delete;

    std::string baseUrl;
    kit::Map options;
    Library materialsInfo;
    kit::OrderedMap<std::string, std::shared_ptr<lib3d::Material>> materials;
    std::string crossOrigin = "anonymous";
    int side;
    int wrap;
    // The texture loaders' manager; null means DefaultLoadingManager.
    std::shared_ptr<LoadingManager> manager;

    MaterialCreator& setCrossOrigin(std::string value);
    // Takes the converted library and forgets the materials made so far.
    void setMaterials(const Library& library);
    Library convert(const Library& library) const;

    // Makes every material of the library, one after the other, in the library's order.
    kit::Future<void> preload();
    // The material of that name, made on first request; none for a name the library lacks.
    virtual kit::Future<std::shared_ptr<lib3d::Material>> create(std::string name);
    // A new material from the record of that name, stored under the name. Fails, storing nothing,
    // on a bad number, a texture that does not load (naming its URL), or a name without record.
    kit::Future<std::shared_ptr<lib3d::Material>> createMaterial(std::string name);

    // Takes the -bm, -s and -o options out of a texture statement (adding "bumpScale" to
    // `params`); what is left is the file name. FormatError for an option without its numbers.
    TextureParams getTextureParams(std::string_view value, kit::Map& params) const;
    // The texture read from `url` by the manager's handler for it or else a new TextureLoader that
    // flips rows (the texture's first row is the image's bottom one).
    virtual kit::Future<std::shared_ptr<lib3d::Texture>>
    loadTexture(std::string url, std::optional<int> mapping = std::nullopt);

private:
    bool optionSet(const char* key) const;
    // The URL of a texture file name of the library.
    std::string resolveTextureUrl(std::string_view fileName) const;
};

class MTLLoader : public LoaderOf<MTLLoader> {
public:
    using OnLoad = std::function<void(const std::shared_ptr<MaterialCreator>&)>;

    explicit MTLLoader(std::shared_ptr<LoadingManager> manager = nullptr)
        : LoaderOf(std::move(manager)) {}

    // Reads `path` + url as text; onLoad receives the creator, whose texture names are read below
    // `path` (or, without one, the url's folder). The result fails with the read's or the parse's
    // error (onLoad then does not run).
    kit::Future<std::shared_ptr<MaterialCreator>> load(std::string url, OnLoad onLoad);
    kit::Future<std::shared_ptr<MaterialCreator>> loadAsync(std::string url);

    // The creator of the text, whose texture names are read below `path`; a FormatError naming
    // the line for a colour statement without three numbers.
    std::shared_ptr<MaterialCreator> parse(std::string_view text, std::string path) const;

private:
    static std::shared_ptr<MaterialCreator> parseLibrary(std::string_view text, std::string path,
                                                         const std::string& crossOrigin,
                                                         std::shared_ptr<LoadingManager> manager);
};

} // namespace lib3d::loaders
