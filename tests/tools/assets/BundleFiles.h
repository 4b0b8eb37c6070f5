#pragma once
// The bundle check's readers: files of the built bundle, a glTF model's document as the loader
// checked it, the terrain as the OBJ loader builds it with its down-rays, picture and sound
// measures, and the configuration asset's format check.
#include "kit/Value.h"
#include "lib3d/math/Box3.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lib3d {
class Group;
class Object3D;
} // namespace lib3d
namespace lib3d::loaders {
class GLTFParser;
}
namespace platform {
struct DecodedImage;
}

namespace bundle {

// The bundle folder (ZARVANE_BUNDLE_DIR) joined with a key such as "assets/config.json".
std::string bundlePath(const std::string& key);
bool exists(const std::string& key);
std::string readText(const std::string& path);
std::vector<uint8_t> readBytes(const std::string& path);

// Every file the game loads, and the skins among them.
std::vector<std::string> gameFiles();
std::vector<std::string> skinPaths();

// "assets/actors/cat.glb" -> "cat"; any path -> a test-name-safe identifier.
std::string fileStem(const std::string& path);
std::string identifier(const std::string& path);

struct Bounds {
    double min[3] = {1e300, 1e300, 1e300};
    double max[3] = {-1e300, -1e300, -1e300};
};

// A binary glTF model read through the loader's container and document checks, with the parser kept
// for loading its accessors and materials.
class GltfDocument {
public:
    explicit GltfDocument(const std::string& key);
    ~GltfDocument();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const kit::List& sceneRoots() const;
    const kit::Map& node(int64_t index) const { return definition("nodes", index); }
    const kit::Map& definition(const char* plural, int64_t index) const;

    // The accessor's declared min and max (positions must declare them).
    Bounds accessorBounds(int64_t accessor) const;
    // The item count of the attribute the loader builds from the accessor (-1 when it fails).
    int64_t loadAccessorCount(int64_t accessor);
    // Loads a material through the loader (textures decoded); false with error() set when it fails.
    bool loadMaterial(int64_t material);

    std::set<std::string> skinJointNames(int64_t skin) const;
    // Clip name -> duration: the latest key time over the clip's samplers.
    std::map<std::string, double> clipDurations() const;
    // Positions of every mesh of the scene, moved by the nodes' translations and scales.
    Bounds sceneBounds() const;
    int meshNodeCount() const;
    // Where the node of that name stands in the scene (its parents' translations, rotations and
    // scales applied).
    std::optional<std::array<double, 3>> nodeScenePosition(const std::string& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

// A model loaded the way the game loads it (the loader's whole parse, from the bundle): its scene
// and its clips. `notBuilt` when the loader stops at a kind of definition it has no builder for
// yet.
struct LoadedModel {
    bool notBuilt = false;
    std::string error;
    std::shared_ptr<lib3d::Object3D> scene;
    std::map<std::string, double> clips;
};
LoadedModel loadModel(const std::string& key);
// The first node of the tree (depth first) with that name, or null.
lib3d::Object3D* findByName(lib3d::Object3D& root, const std::string& name);

// The terrain as the OBJ loader builds it, with the game's down-rays on its "surface" pieces.
class TerrainModel {
public:
    TerrainModel();
    ~TerrainModel();
    bool ok() const { return group_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::shared_ptr<lib3d::Group>& group() const { return group_; }
    lib3d::math::Box3 bounds() const;
    // World height of the first "surface" a ray straight down from high above (x, y) meets.
    std::optional<double> surfaceHeight(double x, double y) const;
    // The name of that first "surface" (empty when there is none).
    std::string surfaceName(double x, double y) const;
    // Whether a ray straight up from (x, y, z) meets a "roof".
    bool roofAbove(double x, double y, double z) const;
    // How far (x, y) is from the footprint of the nearest "wall" that stands at height z (0 inside
    // one); every wall piece is an upright box, so its bounding box is the piece.
    double nearestWall(double x, double y, double z) const;
    // Whether the level line at height z from (x0, y0) to (x1, y1) passes through a "wall".
    bool wallBetween(double x0, double y0, double x1, double y1, double z) const;

private:
    std::shared_ptr<lib3d::Group> group_;
    std::vector<std::shared_ptr<lib3d::Object3D>> surfaces_, roofs_;
    std::vector<lib3d::math::Box3> walls_;
    std::string error_;
};

// Loads the terrain the way the game does: the material library first (its textures decoded from
// the bundle), then the OBJ with those materials. Gives the number of pieces whose material carries
// a texture, or the error.
struct TexturedTerrain {
    std::string error;
    int pieces = 0;
    int textured = 0;
};
TexturedTerrain loadTexturedTerrain();

// Channels stored in a PNG or JPEG file (3 RGB, 4 RGBA, ...), 0 when unknown.
int fileChannels(const std::vector<uint8_t>& bytes);
// Mean colour step across the wrap seam (last column to first, or last row to first), and the
// largest such mean step between two neighbouring columns (rows) inside the picture: a picture that
// tiles has no seam rougher than the roughest one inside it (a pattern of tiles or bricks has hard
// edges of its own).
double edgeJump(const platform::DecodedImage& image, bool columns);
double roughestInnerStep(const platform::DecodedImage& image, bool columns);

struct Decoded {
    bool ok = false;
    std::string error;
    int64_t frames = 0;
    int rate = 0;
    double peak = 0;
    double seamJump = 0;  // |first sample - last sample|, largest over the channels
    double largeJump = 0; // the 99.9th percentile of |step| between neighbouring samples
};
Decoded decodeSound(const std::string& path);

struct ConfigReport {
    std::vector<std::string> faults;
    std::set<std::string> features;
    std::set<std::string> files;
    int64_t largestPool = 0;
    int lights = 0;
    int fires = 0;
};
ConfigReport checkConfig(const kit::Value& config);

} // namespace bundle
