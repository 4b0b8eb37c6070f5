/*
 * Finds, loads and measures the assets under the folder named by ZARVANE_BUNDLE_DIR and hands back
 * plain results. Keys are relative to that folder. Many glTF questions are answered from the JSON
 * definitions held by a parser, while the asynchronous loads pump an event loop until their future
 * settles or time runs out. Terrain queries turn world (x, y, height) into scene (x, height, -y)
 * before testing surfaces, roofs or wall boxes. Picture and sound functions put numbers on the
 * jump from end back to start, and the configuration checker gathers faults in a report.
 */
#include "BundleFiles.h"

#include "kit/EventLoop.h"
#include "kit/Future.h"
#include "lib3d/addons/loaders/MTLLoader.h"
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/loaders/FileLoader.h"
#include "lib3d/loaders/detail/ErrorText.h"
#include "lib3d/loaders/gltf/GLTFLoader.h"
#include "lib3d/loaders/gltf/GLTFParser.h"
#include "lib3d/materials/Material.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/raycast/Raycaster.h"
#include "lib3d/textures/Texture.h"
#include "platform/Bytes.h"
#include "platform/ImageDecoder.h"
#include "platform/Platform.h"
#include "support/LoopWait.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sndfile.h>
#include <sstream>
#include <stdexcept>

namespace bundle {

namespace {

// An unset variable and an empty one both throw, so a missing setup shows up as one clear message.
// Without the check, an empty value would make bundlePath build paths from the filesystem root,
// such as "/icons/ark.jpg".
std::string root() {
    const char* dir = std::getenv("ZARVANE_BUNDLE_DIR");
    if (!dir || !*dir) {
        throw std::runtime_error(
                "ZARVANE_BUNDLE_DIR is not set: run the bundle check through CTest");
    }
    return dir;
}

// The result is null when the key is absent. Callers test it where the key may be left out, and
// dereference it directly where the definition must have it.
const kit::Value* field(const kit::Map& map, const char* key) {
    return map.find(key);
}

} // namespace

// The folder is looked up on each call, so this throws when the variable is not set. The key must
// not start with a slash, since one is added here.
std::string bundlePath(const std::string& key) {
    return root() + "/" + key;
}

// Tests by opening the file for reading, so a file that is present but cannot be opened counts as
// absent.
bool exists(const std::string& key) {
    std::ifstream in(bundlePath(key), std::ios::binary);
    return in.good();
}

// A file that cannot be opened gives an empty string, the same as an empty file. TerrainModel
// relies on this and reports both cases with one message. Binary mode keeps line endings as they
// are on disk.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// As with readText, failure to open yields an empty vector and no exception, so callers must check
// for emptiness before using the data.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The keys returned here are also appended to gameFiles, so a skin added to this list is covered
// there without a second entry.
std::vector<std::string> skinPaths() {
    std::vector<std::string> out;
    for (const char* skin : {"bodyc", "bodyc2", "bodyc3", "bodyc4", "bodyc5", "bodycf", "bodycf2",
                             "bodycf3", "guide"}) {
        out.push_back(std::string("assets/actors/citizen/") + skin + ".png");
    }
    out.push_back("assets/actors/shofar/shofar2.jpg");
    out.push_back("assets/actors/shofar/shofar3.jpg");
    for (const char* skin : {"bodys", "bodys2", "bodys3"}) {
        out.push_back(std::string("assets/actors/soldier/") + skin + ".png");
    }
    return out;
}

// Fixed files come first, then the skins, then the sounds. The names must match the files on disk
// exactly, odd spellings included, because the strings are used as keys under the bundle folder.
std::vector<std::string> gameFiles() {
    std::vector<std::string> out = {
            "assets/actors/citizen/citizen.glb",
            "assets/actors/shofar/shofar.glb",
            "assets/actors/priest/priest.glb",
            "assets/actors/soldier/solider.glb",
            "assets/actors/cow/cow.glb",
            "assets/actors/dog.glb",
            "assets/actors/cat.glb",
            "assets/actors/horse.glb",
            "assets/models/person.glb",
            "assets/models/sword.glb",
            "assets/actors/shofar/horn.glb",
            "assets/models/minorah.glb",
            "assets/models/showbread.glb",
            "assets/models/altar.glb",
            "assets/models/altargreat.glb",
            "assets/models/laver.glb",
            "assets/models/fountain.glb",
            "assets/models/brand/brand.glb",
            "assets/models/ark/ark.glb",
            "assets/models/rock.glb",
            "assets/models/temple/temple.obj",
            "assets/models/temple/temple.mtl",
            "assets/models/temple/detailmap.png",
            "assets/textures/clouds.png",
            "assets/textures/grass.png",
            "assets/models/temple/olive.png",
            "assets/models/temple/cyprus.png",
            "assets/textures/gabriel.png",
            "assets/textures/angels.png",
            "assets/textures/torah.png",
            "assets/textures/smoke/clouds64.png",
            "assets/textures/fire/nzw.png",
            "assets/textures/fire/firetex.png",
            "assets/textures/water/Water_1_M_Normal.jpg",
            "assets/textures/water/Water_2_M_Normal.jpg",
            "assets/models/ark/lensflare0.png",
            "assets/models/ark/lensflare2.jpg",
            "assets/maps/map.jpg",
            "assets/maps/maplarge.jpg",
            "assets/maps/marker.png",
            "icons/ark.jpg",
            "icons/ark2.jpg",
            "icons/blessing.png",
            "icons/horse.png",
            "icons/guide.png",
            "icons/arrow.png",
            "icons/wings.png",
            "icons/quillmark.png",
            "assets/config.json",
            "assets/fonts/NanumMyeongjo.ttf",
            "assets/fonts/NanumMyeongjoBold.ttf",
    };
    for (const auto& skin : skinPaths()) {
        out.push_back(skin);
    }
    for (const char* sound :
         {"wind",     "rain",     "temple", "fire",  "courtyard", "forest", "horseclop",
          "moo1",     "moo2",     "moo3",   "bark",  "meow",      "die",    "bag",
          "horse",    "flap1",    "flap2",  "flap3", "angels",    "pray5",  "shofar",
          "blessing", "hatikvah", "harp",   "harp2", "harp3"}) {
        out.push_back(std::string("assets/sounds/") + sound + ".mp3");
    }
    return out;
}

// Cuts at the first dot of the file name, not the last: "icons/ark.jpg" gives "ark", and
// "a/b.min.png" would give "b". With no dot, find returns npos and the whole name is kept. The
// rest goes through identifier, so other punctuation becomes underscores.
std::string fileStem(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return identifier(name.substr(0, name.find('.')));
}

// Each character that is not a letter or digit becomes one underscore, so the length is kept:
// "icons/ark.jpg" turns into "icons_ark_jpg". Different inputs can meet in one result, as "a-b"
// and "a_b" do.
std::string identifier(const std::string& path) {
    std::string out;
    for (char c : path) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return out;
}

// ---- glTF
// -----------------------------------------------------------------------------------------------------------

struct GltfDocument::Impl {
    // Declared first so that it is destroyed last: the services are built on this loop, and the
    // parser runs its work through it.
    kit::EventLoop loop;
    std::unique_ptr<platform::ScopedServices> services;
    std::shared_ptr<lib3d::loaders::GLTFParser> parser;

    // Runs the loop until the future is ready and returns its error, which is null on success.
    // Running out of time is turned into an exception pointer too, so callers have a single
    // failure path to handle.
    template <class T>
    std::exception_ptr settle(kit::Future<T>& f) {
        if (!testsupport::pumpUntilReady(loop, f)) {
            return std::make_exception_ptr(std::runtime_error("timed out"));
        }
        return f.error();
    }
};

// Failures are kept in error_ rather than thrown, including those raised by root(). After a
// missing or empty file the parser stays null, and the query methods dereference it unchecked, so
// callers must look at the error before asking anything.
GltfDocument::GltfDocument(const std::string& key) : impl_(std::make_unique<Impl>()) {
    try {
        impl_->services = std::make_unique<platform::ScopedServices>(
                platform::makeRealServices(impl_->loop, root()));
        const auto bytes = readBytes(bundlePath(key));
        if (bytes.empty()) {
            error_ = key + ": missing or empty";
            return;
        }
        // Keeps the trailing slash: "assets/actors/dog.glb" gives "assets/actors/". For a key
        // without a slash, npos + 1 wraps to 0 and the folder is empty.
        const auto folder = key.substr(0, key.find_last_of('/') + 1);
        impl_->parser = lib3d::loaders::GLTFLoader().createParser(
                lib3d::loaders::LoadedData::fromBytes(platform::shareBytes(platform::Bytes(bytes))),
                folder);
        if (!impl_->parser->definitions("nodes") || !impl_->parser->definitions("scenes")) {
            error_ = key + ": no nodes or scenes";
        }
    } catch (const std::exception& e) {
        error_ = key + ": " + e.what();
    }
}

GltfDocument::~GltfDocument() = default;

// Looks up one entry of a top-level glTF array by zero-based index. A missing array, a negative
// index and one past the end all throw out_of_range with the array name and index, so the caller
// never gets a reference to nothing.
const kit::Map& GltfDocument::definition(const char* plural, int64_t index) const {
    const kit::List* list = impl_->parser->definitions(plural);
    if (!list || index < 0 || size_t(index) >= list->size()) {
        throw std::out_of_range(std::string(plural) + " " + std::to_string(index));
    }
    return (*list)[size_t(index)].asMap();
}

// Uses the document's default scene, or scene 0 when none is named.
const kit::List& GltfDocument::sceneRoots() const {
    const kit::Map& doc = impl_->parser->document();
    const kit::Value* scene = field(doc, "scene");
    const kit::Map& s = definition("scenes", scene ? scene->asInt() : 0);
    // The method returns a reference, so the empty list for a scene without nodes must outlive the
    // call; a local one would dangle.
    static const kit::List none;
    const kit::Value* nodes = field(s, "nodes");
    return nodes ? nodes->asList() : none;
}

// Reads the min and max stored in the accessor's JSON, without decoding any buffer. Both need at
// least three components, so a scalar accessor, such as animation times, throws here just like one
// with no bounds.
Bounds GltfDocument::accessorBounds(int64_t accessor) const {
    const kit::Map& a = definition("accessors", accessor);
    Bounds b;
    const kit::Value* mn = field(a, "min");
    const kit::Value* mx = field(a, "max");
    if (!mn || !mx || mn->asList().size() < 3 || mx->asList().size() < 3) {
        throw std::runtime_error("accessor " + std::to_string(accessor) + " has no bounds");
    }
    for (int i = 0; i < 3; ++i) {
        b.min[i] = mn->asList()[size_t(i)].asDouble();
        b.max[i] = mx->asList()[size_t(i)].asDouble();
    }
    return b;
}

// Really loads the accessor through the parser, unlike accessorBounds, and so also exercises its
// buffer. Returns -1 on failure. error_ is filled when the load fails or times out, but is left
// alone when the load ends without a BufferAttribute.
int64_t GltfDocument::loadAccessorCount(int64_t accessor) {
    auto f = impl_->parser->getDependency("accessor", accessor);
    if (auto e = impl_->settle(f)) {
        error_ = lib3d::loaders::detail::errorText(e);
        return -1;
    }
    auto attribute = f.get().get<lib3d::BufferAttribute>();
    return attribute ? attribute->count() : -1;
}

// The loaded material is dropped; what counts is whether its future settles without an error. On
// failure the reason is left in error_, replacing whatever an earlier load put there.
bool GltfDocument::loadMaterial(int64_t material) {
    auto f = impl_->parser->getDependency("material", material);
    if (auto e = impl_->settle(f)) {
        error_ = lib3d::loaders::detail::errorText(e);
        return false;
    }
    return true;
}

// Joints are node indices, so each name is looked up on the node itself. Because the result is a
// set, nameless joints fall together into one empty string, and its size can be smaller than the
// joint count.
std::set<std::string> GltfDocument::skinJointNames(int64_t skin) const {
    std::set<std::string> out;
    for (const kit::Value& joint : field(definition("skins", skin), "joints")->asList()) {
        const kit::Value* name = field(node(joint.asInt()), "name");
        out.insert(name ? name->asString() : "");
    }
    return out;
}

// A clip lasts as long as its longest sampler: input accessors with a max of 1.0 and 2.5 give 2.5.
// The times come from the accessor's stored max, so no keyframes are decoded. Clips that share a
// name, or have none, overwrite one another and the last one stays.
std::map<std::string, double> GltfDocument::clipDurations() const {
    std::map<std::string, double> out;
    const kit::List* animations = impl_->parser->definitions("animations");
    for (size_t i = 0; animations && i < animations->size(); ++i) {
        const kit::Map& a = (*animations)[i].asMap();
        double duration = 0;
        for (const kit::Value& sampler : field(a, "samplers")->asList()) {
            const kit::Map& input =
                    definition("accessors", field(sampler.asMap(), "input")->asInt());
            if (const kit::Value* mx = field(input, "max")) {
                duration = std::max(duration, mx->asList()[0].asDouble());
            }
        }
        const kit::Value* name = field(a, "name");
        out[name ? name->asString() : ""] = duration;
    }
    return out;
}

// Walks the default scene's node tree from its roots and grows one box by the POSITION bounds of
// each mesh primitive it meets. Translation and scale enter the sum; a node's rotation or matrix
// is not read.
Bounds GltfDocument::sceneBounds() const {
    Bounds out;
    struct Walk {
        const GltfDocument& doc;
        Bounds& out;
        // offset and scale are those gathered from the ancestors. They are passed down by
        // argument, so siblings do not affect each other.
        void operator()(int64_t index, const double (&offset)[3], const double (&scale)[3]) const {
            const kit::Map& n = doc.node(index);
            // Defaults for a node that leaves these out: no shift and unit scale, as glTF defines
            // them.
            double t[3] = {0, 0, 0}, s[3] = {1, 1, 1};
            if (const kit::Value* v = field(n, "translation")) {
                for (int i = 0; i < 3; ++i)
                    t[i] = v->asList()[size_t(i)].asDouble();
            }
            if (const kit::Value* v = field(n, "scale")) {
                for (int i = 0; i < 3; ++i)
                    s[i] = v->asList()[size_t(i)].asDouble();
            }
            double o[3], k[3];
            for (int i = 0; i < 3; ++i) {
                // The node's own shift is stretched by its ancestors' scale, not by its own. With
                // offset 10, scale 2, translation 3 and node scale 0.5, the origin lands at 10 + 3
                // * 2 = 16 and the scale handed on is 1.
                o[i] = offset[i] + t[i] * scale[i];
                k[i] = scale[i] * s[i];
            }
            if (const kit::Value* mesh = field(n, "mesh")) {
                for (const kit::Value& p :
                     field(doc.definition("meshes", mesh->asInt()), "primitives")->asList()) {
                    const Bounds b = doc.accessorBounds(
                            field(field(p.asMap(), "attributes")->asMap(), "POSITION")->asInt());
                    for (int i = 0; i < 3; ++i) {
                        // A negative scale swaps the ends: bounds -1 to 2 with k = -1 and o = 0
                        // give a = 1 and c = -2. That is why both values go into the min as well
                        // as the max.
                        const double a = o[i] + b.min[i] * k[i], c = o[i] + b.max[i] * k[i];
                        out.min[i] = std::min({out.min[i], a, c});
                        out.max[i] = std::max({out.max[i], a, c});
                    }
                }
            }
            if (const kit::Value* children = field(n, "children")) {
                for (const kit::Value& c : children->asList()) {
                    (*this)(c.asInt(), o, k);
                }
            }
        }
    };
    const double zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
    for (const kit::Value& r : sceneRoots()) {
        Walk{*this, out}(r.asInt(), zero, one);
    }
    return out;
}

// Counts nodes, not meshes: two nodes that share one mesh add 2. The whole node array is scanned,
// so nodes outside the default scene are included.
int GltfDocument::meshNodeCount() const {
    int count = 0;
    const kit::List* nodes = impl_->parser->definitions("nodes");
    for (size_t i = 0; nodes && i < nodes->size(); ++i) {
        count += (*nodes)[i].asMap().contains("mesh");
    }
    return count;
}

// Runs the complete load, where GltfDocument mainly inspects definitions. Nothing is reported by
// exception from a failed future: the text goes to out.error and the scene stays unset.
LoadedModel loadModel(const std::string& key) {
    LoadedModel out;
    kit::EventLoop loop;
    // Built after the loop it runs on and therefore destroyed before it. It must be in place
    // before loadAsync starts, which is given the bare key because the services already hold the
    // bundle folder.
    platform::ScopedServices services(platform::makeRealServices(loop, root()));
    auto f = lib3d::loaders::GLTFLoader().loadAsync(key);
    if (!testsupport::pumpUntilReady(loop, f)) {
        out.error = key + ": the load did not finish";
        return out;
    }
    if (auto e = f.error()) {
        out.error = lib3d::loaders::detail::errorText(e);
        // Recognised by a piece of the message text, so rewording that message where it is raised
        // would silently leave notBuilt false.
        out.notBuilt =
                out.error.find("no builder for this kind of definition") != std::string::npos;
        return out;
    }
    const kit::Map result = f.get();
    if (const kit::Value* scene = result.find("scene")) {
        out.scene = scene->get<lib3d::Object3D>();
    }
    // A result without an animation list is accepted and leaves clips empty. Clips are keyed by
    // name, so of two with the same name the later duration stays.
    if (const kit::Value* clips = result.find("animations"); clips && clips->isList()) {
        for (const kit::Value& c : clips->asList()) {
            if (auto clip = c.get<lib3d::AnimationClip>()) {
                out.clips[clip->name] = clip->duration;
            }
        }
    }
    if (!out.scene) {
        out.error = key + ": the load gave no scene";
    }
    return out;
}

// Depth first, testing a node before its children, so an ancestor wins over a descendant of the
// same name and an earlier branch wins over a later one. The pointer is borrowed from the tree and
// lasts only as long as that node; null means no match.
lib3d::Object3D* findByName(lib3d::Object3D& node, const std::string& name) {
    if (node.name == name) {
        return &node;
    }
    for (const auto& child : node.children()) {
        if (auto found = findByName(*child, name)) {
            return found;
        }
    }
    return nullptr;
}

namespace {

// The defaults are the identity transform, so a node that gives none of the three leaves points
// where they are.
struct Trs {
    double t[3] = {0, 0, 0};
    double r[4] = {0, 0, 0, 1}; // x, y, z, w
    double s[3] = {1, 1, 1};
};

// Each part is read on its own and keeps its default when absent. A list that is present must hold
// 3 numbers, or 4 for the rotation, since the elements are indexed without a size check.
Trs nodeTrs(const kit::Map& n) {
    Trs out;
    if (const kit::Value* v = n.find("translation")) {
        for (int i = 0; i < 3; ++i)
            out.t[i] = v->asList()[size_t(i)].asDouble();
    }
    if (const kit::Value* v = n.find("rotation")) {
        for (int i = 0; i < 4; ++i)
            out.r[i] = v->asList()[size_t(i)].asDouble();
    }
    if (const kit::Value* v = n.find("scale")) {
        for (int i = 0; i < 3; ++i)
            out.s[i] = v->asList()[size_t(i)].asDouble();
    }
    return out;
}

// p -> t + r (s p): a point of the node's space in its parent's space.
std::array<double, 3> toParent(const Trs& m, const std::array<double, 3>& p) {
    // Scale comes first, then rotation, then translation; another order would give a different
    // point whenever the scale is uneven or the node is turned.
    const double v[3] = {p[0] * m.s[0], p[1] * m.s[1], p[2] * m.s[2]};
    const double x = m.r[0], y = m.r[1], z = m.r[2], w = m.r[3];
    // v + 2 w (q x v) + 2 q x (q x v)
    const double c1[3] = {y * v[2] - z * v[1], z * v[0] - x * v[2], x * v[1] - y * v[0]};
    // The rotation must be a unit quaternion for this formula to hold. A quarter turn about y, (0,
    // 0.7071, 0, 0.7071), on v = (1, 0, 0) gives c1 = (0, 0, -0.7071) and c2 = (-0.5, 0, 0), so
    // the point becomes (0, 0, -1).
    const double c2[3] = {y * c1[2] - z * c1[1], z * c1[0] - x * c1[2], x * c1[1] - y * c1[0]};
    return {m.t[0] + v[0] + 2 * (w * c1[0] + c2[0]), m.t[1] + v[1] + 2 * (w * c1[1] + c2[1]),
            m.t[2] + v[2] + 2 * (w * c1[2] + c2[2])};
}

} // namespace

std::optional<std::array<double, 3>>
GltfDocument::nodeScenePosition(const std::string& name) const {
    // Climbs from the named node to its root, carrying the node's origin through one parent space
    // after another. Unlike sceneBounds it takes rotation into account. The answer is empty when
    // there are no nodes or none has the name.
    const kit::List* nodes = impl_->parser->definitions("nodes");
    if (!nodes)
        return std::nullopt;
    // Parent of each node, from the children lists.
    std::vector<int64_t> parent(nodes->size(), -1);
    int64_t target = -1;
    for (size_t i = 0; i < nodes->size(); ++i) {
        const kit::Map& n = (*nodes)[i].asMap();
        if (const kit::Value* c = n.find("children")) {
            for (const kit::Value& child : c->asList()) {
                // Child indices outside the node array are skipped, as they would write past the
                // end of parent. Roots are never written and keep -1, which ends the climb below.
                if (child.asInt() >= 0 && size_t(child.asInt()) < nodes->size())
                    parent[size_t(child.asInt())] = int64_t(i);
            }
        }
        // There is no early exit, because the parent table needs the full pass; with duplicate
        // names the last node is therefore the one used.
        if (const kit::Value* nm = n.find("name"); nm && nm->asString() == name)
            target = int64_t(i);
    }
    if (target < 0)
        return std::nullopt;
    std::array<double, 3> p = {0, 0, 0};
    // The guard allows at most as many steps as there are nodes, so a loop in the children lists
    // cannot hang the climb. A node at 1 under a parent with translation 10 and scale 2 goes 0,
    // then 1, then 10 + 1 * 2 = 12.
    for (int64_t i = target, guard = 0; i >= 0 && guard < int64_t(nodes->size());
         i = parent[size_t(i)], ++guard) {
        p = toParent(nodeTrs((*nodes)[size_t(i)].asMap()), p);
    }
    return p;
}

// ---- terrain
// --------------------------------------------------------------------------------------------------------

TerrainModel::TerrainModel() {
    // Parses the model without materials or an event loop and sorts its children into surfaces,
    // roofs and walls for the queries. When the file is missing or the parse fails, error_ is set
    // and group_ stays unset, so bounds() must not be called then.
    const std::string text = readText(bundlePath("assets/models/temple/temple.obj"));
    if (text.empty()) {
        error_ = "temple.obj is missing or empty";
        return;
    }
    auto f = lib3d::loaders::OBJLoader().parse(text);
    // No loop is pumped here, so the parse has to be finished when it returns; a future that is
    // still pending is reported as an error.
    if (!f.isReady() || f.hasError()) {
        error_ = f.isReady() ? lib3d::loaders::detail::errorText(f.error())
                             : "the OBJ parse did not finish";
        return;
    }
    group_ = f.get();
    // Brings the world matrices up to date once, ahead of the ray casts made later against these
    // children.
    group_->updateMatrixWorld(true);
    for (const auto& child : group_->children()) {
        // The three name tests are independent, so a child whose name contains two of the words
        // goes into both lists. Matching is case-sensitive and finds the word anywhere in the
        // name.
        if (child->name.str().find("surface") != std::string::npos) {
            surfaces_.push_back(child);
        }
        if (child->name.str().find("roof") != std::string::npos) {
            roofs_.push_back(child);
        }
        if (child->name.str().find("wall") != std::string::npos && child->geometry) {
            child->geometry->computeBoundingBox();
            // Stores a copy of the box, so the wall queries work on plain numbers and need no ray
            // casts. A wall is thus treated as its whole axis-aligned box, openings included.
            walls_.push_back(*child->geometry->boundingBox);
        }
    }
}

TerrainModel::~TerrainModel() = default;

// Spans the boxes of the group's direct children, in scene axes: y is height here, unlike the
// world coordinates the other queries take. Every child must have a geometry.
lib3d::math::Box3 TerrainModel::bounds() const {
    lib3d::math::Box3 box;
    for (const auto& child : group_->children()) {
        child->geometry->computeBoundingBox();
        box.expandByPoint(child->geometry->boundingBox->min);
        box.expandByPoint(child->geometry->boundingBox->max);
    }
    return box;
}

std::optional<double> TerrainModel::surfaceHeight(double x, double y) const {
    lib3d::Raycaster caster;
    // The ray starts at height 100 and points straight down, so surfaces higher than that are not
    // met. World (3, 5) becomes a ray from scene (3, 100, -5).
    caster.set(lib3d::math::Vector3(x, 100.0, -y), lib3d::math::Vector3(0, -1, 0));
    const auto hits = caster.intersectObjects(surfaces_, false);
    if (hits.empty()) {
        return std::nullopt;
    }
    // The front hit stands for the surface met first from above, so where surfaces overlap the
    // upper one gives the height. No surface below the point gives an empty result, which is
    // distinct from height 0.
    return hits.front().point.y;
}

// Casts the same ray as surfaceHeight, so the two agree on which surface a point belongs to. An
// empty string means that nothing was hit.
std::string TerrainModel::surfaceName(double x, double y) const {
    lib3d::Raycaster caster;
    caster.set(lib3d::math::Vector3(x, 100.0, -y), lib3d::math::Vector3(0, -1, 0));
    const auto hits = caster.intersectObjects(surfaces_, false);
    return hits.empty() ? std::string() : hits.front().object->name.str();
}

// World (x, y, height) is scene (x, height, -y): a wall's footprint is its box's x and -z.
double TerrainModel::nearestWall(double x, double y, double z) const {
    // Stays infinite when no wall spans the height z, so a caller's "is it closer than" test fails
    // without a special case.
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& box : walls_) {
        if (z < box.min.y || z > box.max.y) {
            continue;
        }
        // Each term is positive on one side of the box and the 0 covers the span between. For a
        // box with x from 2 to 5, x = 1 gives 1, x = 3 gives 0 and x = 7 gives 2. Inside the
        // footprint both parts are 0, and so is the distance.
        const double dx = std::max({box.min.x - x, 0.0, x - box.max.x});
        // Negating z swaps its ends, so the footprint runs in y from -max.z to -min.z. The last
        // term is y - (-min.z) written out.
        const double dy = std::max({-box.max.z - y, 0.0, y + box.min.z});
        nearest = std::min(nearest, std::hypot(dx, dy));
    }
    return nearest;
}

// Tests the segment at one fixed height against the footprint of each wall that spans that height.
// Touching an edge counts as a hit, since the comparisons let equal values through.
bool TerrainModel::wallBetween(double x0, double y0, double x1, double y1, double z) const {
    for (const auto& box : walls_) {
        if (z < box.min.y || z > box.max.y) {
            continue;
        }
        // The part of the segment inside each slab of the footprint; it meets the box when the
        // parts overlap.
        double t0 = 0, t1 = 1;
        // The segment is from + t * step with t from 0 to 1. As in nearestWall, the y range is the
        // negated z range with its ends swapped.
        const double from[2] = {x0, y0}, step[2] = {x1 - x0, y1 - y0};
        const double lo[2] = {box.min.x, -box.max.z}, hi[2] = {box.max.x, -box.min.z};
        for (int axis = 0; axis < 2 && t0 <= t1; ++axis) {
            // A segment with no extent along this axis would divide by zero below. It is either
            // within the slab for its whole length, which leaves t0 and t1 alone, or outside it,
            // and then t1 = -1 makes the range empty.
            if (step[axis] == 0) {
                if (from[axis] < lo[axis] || from[axis] > hi[axis]) {
                    t1 = -1;
                }
                continue;
            }
            // From x = 0 to 4 with a slab from 2 to 3, a = 0.5 and b = 0.75. From x = 0 to 1 they
            // are 2 and 3, so t0 = 2 passes t1 = 1 and the wall is not reached.
            double a = (lo[axis] - from[axis]) / step[axis],
                   b = (hi[axis] - from[axis]) / step[axis];
            // A segment running towards lower values enters the slab at its high side, so the two
            // come out reversed.
            if (a > b) {
                std::swap(a, b);
            }
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
        }
        if (t0 <= t1) {
            return true;
        }
    }
    return false;
}

// Starts at height z itself and looks up, so a roof below the point does not count. It shares the
// -y conversion with surfaceHeight.
bool TerrainModel::roofAbove(double x, double y, double z) const {
    lib3d::Raycaster caster;
    caster.set(lib3d::math::Vector3(x, z, -y), lib3d::math::Vector3(0, 1, 0));
    return !caster.intersectObjects(roofs_, false).empty();
}

// The order matters: the material library is loaded, its materials are created, and only then is
// the OBJ loaded with the creator set, so that its pieces get those materials. A failure at any of
// these steps returns early with out.error filled.
TexturedTerrain loadTexturedTerrain() {
    TexturedTerrain out;
    kit::EventLoop loop;
    platform::ScopedServices services(platform::makeRealServices(loop, root()));
    auto library = lib3d::loaders::MTLLoader().loadAsync("assets/models/temple/temple.mtl");
    if (!testsupport::pumpUntilReady(loop, library) || library.error()) {
        // This branch is reached by a failed load or by running out of time. An unset error
        // therefore means the second, and the fixed text is used.
        out.error = library.error() ? lib3d::loaders::detail::errorText(library.error())
                                    : "the MTL load did not finish";
        return out;
    }
    auto creator = library.get();
    auto preload = creator->preload();
    if (!testsupport::pumpUntilReady(loop, preload) || preload.error()) {
        out.error = preload.error() ? lib3d::loaders::detail::errorText(preload.error())
                                    : "the materials did not finish";
        return out;
    }
    lib3d::loaders::OBJLoader objLoader;
    objLoader.setMaterials(creator);
    auto model = objLoader.loadAsync("assets/models/temple/temple.obj");
    if (!testsupport::pumpUntilReady(loop, model) || model.error()) {
        out.error = model.error() ? lib3d::loaders::detail::errorText(model.error())
                                  : "the OBJ load did not finish";
        return out;
    }
    // The textures' pictures arrive from the decode threads: wait for them.
    auto count = [&] {
        // Runs repeatedly, so both totals start again from zero on each call; otherwise the pieces
        // would be counted once per pass.
        out.pieces = out.textured = 0;
        for (const auto& child : model.get()->children()) {
            ++out.pieces;
            // One material, or one per draw group (the trees' bark and leaves).
            std::vector<kit::Value> materials;
            if (child->material.isList()) {
                materials = child->material.asList();
            } else {
                materials.push_back(child->material.value());
            }
            // A piece with no materials must not pass as textured, which an initial true would
            // allow because the loop below would not run.
            bool all = !materials.empty();
            for (const kit::Value& m : materials) {
                auto material = m.get<lib3d::Material>();
                const auto* image = material && material->map
                                            ? std::get_if<std::shared_ptr<lib3d::ImageElement>>(
                                                      &material->map->image())
                                            : nullptr;
                // One material without a map, or whose picture has not arrived yet, keeps the
                // whole piece from counting.
                all = all && image && *image;
            }
            out.textured += all;
        }
        return out.textured == out.pieces;
    };
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangLimit;
    // Waits in slices of 20 ms so that the deadline is checked again even when nothing is posted.
    // Reaching it sets no error: callers see it as textured being less than pieces.
    while (!count() && std::chrono::steady_clock::now() < deadline) {
        loop.pump();
        loop.waitForPost(std::chrono::milliseconds(20));
    }
    return out;
}

// ---- pictures
// -------------------------------------------------------------------------------------------------------

int fileChannels(const std::vector<uint8_t>& b) {
    // Reads the channel count from the file's header, without decoding the picture. The answer is
    // 0 for data that is too short, of another format, or of a kind not handled below.
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (b.size() > 26 && std::equal(png, png + 8, b.begin())) {
        // In a PNG the colour type is at byte 25: 8 bytes of signature, 8 of chunk length and
        // name, 8 of width and height, 1 of bit depth. Palette images, type 3, fall to the default
        // and give 0.
        switch (b[25]) {
            case 0:
                return 1;
            case 2:
                return 3;
            case 4:
                return 2;
            case 6:
                return 4;
            default:
                return 0;
        }
    }
    if (b.size() > 4 && b[0] == 0xff && b[1] == 0xd8) {
        // Walk the markers to the frame header, which gives the component count.
        size_t i = 2;
        while (i + 9 < b.size()) {
            // A segment has to start with 0xff; anything else means the walk has lost its place,
            // and guessing on would return a meaningless byte.
            if (b[i] != 0xff) {
                return 0;
            }
            const uint8_t marker = b[i + 1];
            const size_t length = (size_t(b[i + 2]) << 8) | b[i + 3];
            // The three codes left out lie in the same range but do not mark frame headers, so
            // byte 9 of their segments would not be a component count.
            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                marker != 0xcc) {
                // Counted from the marker: 2 bytes of marker, 2 of length, 1 of precision, 2 of
                // height and 2 of width come before the component count.
                return b[i + 9];
            }
            // The stored length includes its own two bytes but not the marker's two. With i = 2
            // and length 16 the next marker is at 20.
            i += 2 + length;
        }
    }
    return 0;
}

namespace {
// Mean absolute difference over the four channels, alpha included. Pixels (10, 20, 30, 255) and
// (14, 20, 26, 255) give (4 + 0 + 4 + 0) / 4 = 2. The casts to int keep the subtraction signed.
// Both points must lie inside the picture, which must have 4 bytes per pixel.
double pixelStep(const platform::DecodedImage& image, int x0, int y0, int x1, int y1) {
    const size_t a = (size_t(y0) * image.width + x0) * 4, b = (size_t(y1) * image.width + x1) * 4;
    double sum = 0;
    for (int c = 0; c < 4; ++c) {
        sum += std::abs(int(image.pixels[a + c]) - int(image.pixels[b + c]));
    }
    return sum / 4;
}
} // namespace

// Compares the last column with the first, row by row, or the last row with the first. This is the
// step seen where the picture repeats. The picture must not be empty, since the sum is divided by
// the number of pixels along the edge.
double edgeJump(const platform::DecodedImage& image, bool columns) {
    double sum = 0;
    const int n = columns ? image.height : image.width;
    for (int i = 0; i < n; ++i) {
        sum += columns ? pixelStep(image, image.width - 1, i, 0, i)
                       : pixelStep(image, i, image.height - 1, i, 0);
    }
    return sum / n;
}

// The counterpart to edgeJump, in the same unit: each pair of neighbouring columns or rows is
// averaged along its length, and the largest average is returned. A seam can so be held against
// the picture's own roughest step. With a single line there is no pair, and the result is 0.
double roughestInnerStep(const platform::DecodedImage& image, bool columns) {
    double roughest = 0;
    const int lines = columns ? image.width : image.height;
    const int along = columns ? image.height : image.width;
    for (int i = 0; i + 1 < lines; ++i) {
        double sum = 0;
        for (int k = 0; k < along; ++k) {
            sum += columns ? pixelStep(image, i, k, i + 1, k) : pixelStep(image, k, i, k, i + 1);
        }
        roughest = std::max(roughest, sum / along);
    }
    return roughest;
}

// ---- sounds
// ---------------------------------------------------------------------------------------------------------

Decoded decodeSound(const std::string& path) {
    Decoded d;
    // libsndfile expects the structure zeroed when a file is opened for reading, and fills it in
    // on success.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // There is no handle after a failed open, so the null argument asks for the error of that
        // last open.
        d.error = path + ": " + sf_strerror(nullptr);
        return d;
    }
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    // The readf form counts in frames, one sample for each channel, so the result can be compared
    // directly with info.frames. The buffer is sized as frames times channels to match.
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    // Closed before the checks so that the error return below does not leak the handle.
    sf_close(file);
    // A short read means the file did not decode completely. At least two frames are needed as
    // well, because with one there are no steps and steps.size() - 1 would wrap round.
    if (read != info.frames || info.frames < 2) {
        d.error = path + ": decoded " + std::to_string(read) + " of " +
                  std::to_string(info.frames) + " frames";
        return d;
    }
    d.ok = true;
    d.frames = info.frames;
    d.rate = info.samplerate;
    const size_t ch = size_t(info.channels);
    std::vector<float> steps;
    steps.reserve(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        d.peak = std::max(d.peak, double(std::abs(samples[i])));
        // Samples are interleaved, so the next sample of the same channel is ch places on. In
        // stereo, index 0 is compared with 2 and index 1 with 3, never left with right.
        if (i + ch < samples.size()) {
            steps.push_back(std::abs(samples[i + ch] - samples[i]));
        }
    }
    // Takes a high percentile rather than the maximum, so a few isolated clicks do not set the
    // scale. With 1000 steps the index is 999 * 0.999 = 998.001, cut to 998, the second largest.
    // nth_element puts that value in place without a full sort.
    auto nth = steps.begin() + std::ptrdiff_t(double(steps.size() - 1) * 0.999);
    std::nth_element(steps.begin(), nth, steps.end());
    d.largeJump = *nth;
    for (size_t c = 0; c < ch; ++c) {
        // The step heard when the sound loops: the last frame against the first, channel by
        // channel, keeping the largest. It is in the same unit as largeJump, so the two can be
        // compared.
        d.seamJump = std::max(d.seamJump,
                              double(std::abs(samples[samples.size() - ch + c] - samples[c])));
    }
    return d;
}

// ---- the configuration asset
// ---------------------------------------------------------------------------------------

namespace {

// Walks the parsed configuration and writes what it finds to the report it refers to. Faults are
// added to a list and checking goes on where it can, so one run shows many. The feature strings
// record which parts of the format the configuration uses.
struct ConfigChecker {
    ConfigReport& r;

    void fault(const std::string& where, const std::string& what) {
        r.faults.push_back(where + ": " + what);
    }

    // True means the key is present and holds a number, so callers can use the result to record a
    // feature. An absent key is a fault only when required; a value of the wrong type is one in
    // either case.
    bool number(const kit::Map& m, const char* key, const std::string& where,
                bool required = false) {
        const kit::Value* v = m.find(key);
        if (!v) {
            if (required)
                fault(where, std::string("missing \"") + key + "\"");
            return false;
        }
        if (!v->isNumber())
            fault(where, std::string("\"") + key + "\" is not a number");
        return v->isNumber();
    }
    // Returns the value itself, not whether the key is valid: absent, false and wrongly typed all
    // give false, and the last also records a fault. Some calls ignore the result and are made
    // just for that type check.
    bool boolean(const kit::Map& m, const char* key, const std::string& where) {
        const kit::Value* v = m.find(key);
        if (!v)
            return false;
        if (!v->isBool()) {
            fault(where, std::string("\"") + key + "\" is not true or false");
            return false;
        }
        return v->asBool();
    }
    // Gives an empty string when the key is absent or not a text. Callers can pass the result on
    // without a test, as file() drops empty paths.
    std::string text(const kit::Map& m, const char* key, const std::string& where, bool required) {
        const kit::Value* v = m.find(key);
        if (!v) {
            if (required)
                fault(where, std::string("missing \"") + key + "\"");
            return {};
        }
        if (!v->isString()) {
            fault(where, std::string("\"") + key + "\" is not a text");
            return {};
        }
        return v->asString();
    }
    void colour(const kit::Map& m, const char* key, const std::string& where) {
        const std::string c = text(m, key, where, false);
        // The key is optional, so its presence is checked again here; otherwise the empty string
        // from text() would count as a bad colour. "#ff8800" passes with 7 characters, while the
        // short form "#fff" has 4 and is a fault.
        if (m.find(key) &&
            (c.size() != 7 || c[0] != '#' ||
             !std::all_of(c.begin() + 1, c.end(), [](char ch) { return std::isxdigit(ch); }))) {
            fault(where, std::string("\"") + key + "\" is not a #RRGGBB colour");
        }
    }
    void file(const std::string& path) {
        if (!path.empty())
            r.files.insert(path);
    }

    // Checks the keys shared by the part types, then those of its own type. Ignored parts are
    // checked in full too, and their files and features are recorded, but they add nothing to the
    // light and fire totals.
    void part(const kit::Value& value, const std::string& where) {
        if (!value.isMap())
            return fault(where, "a part is not an object");
        const kit::Map& p = value.asMap();
        if (boolean(p, "ignore", where))
            r.features.insert("ignored part");
        for (const char* key : {"s", "sx", "sy", "sz", "t", "pitch", "roll", "x", "y", "z"})
            number(p, key, where);
        const std::string type = text(p, "type", where, true);
        const bool ignored = boolean(p, "ignore", where);
        // The order of the branches matters for "plane": the one with a "text" key must be tried
        // first, or a text plane would be faulted for having no texture.
        if (type == "sprite") {
            file(text(p, "texture", where, true));
            number(p, "width", where, true);
            number(p, "height", where, true);
            boolean(p, "ambient", where);
            if (boolean(p, "randommirroru", where))
                r.features.insert("randommirroru");
            r.features.insert("sprite");
        } else if (type == "plane" && p.contains("text")) {
            text(p, "text", where, true);
            colour(p, "color", where);
            colour(p, "backgroundcolor", where);
            for (const char* key : {"backgroundopacity", "fontsize", "w"})
                number(p, key, where);
            r.features.insert("plane text");
        } else if (type == "plane") {
            file(text(p, "texture", where, true));
            number(p, "width", where, true);
            number(p, "height", where, true);
            boolean(p, "ambient", where);
            r.features.insert("plane image");
        } else if (type == "model") {
            file(text(p, "filename", where, true));
            if (p.contains("texture")) {
                file(text(p, "texture", where, true));
                r.features.insert("model texture");
            }
            if (p.contains("emissive")) {
                colour(p, "emissive", where);
                r.features.insert("emissive");
            }
            r.features.insert("model");
        } else if (type == "pointlight") {
            colour(p, "color", where);
            number(p, "intensity", where);
            number(p, "distance", where);
            if (boolean(p, "flicker", where))
                r.features.insert("flicker");
            if (boolean(p, "nightonly", where))
                r.features.insert("nightonly");
            r.features.insert("pointlight");
            if (!ignored)
                r.lights += 1;
        } else if (type == "fire") {
            r.features.insert("fire");
            if (!ignored)
                r.fires += 1;
        } else {
            fault(where, "unknown part type \"" + type + "\"");
        }
    }

    // Needs the complete set of template names, so run() calls it after the templates have been
    // read. The pool flag switches two rules: a pool placement may have a null "n", and its "d" is
    // not looked at.
    void placement(const kit::Value& value, const std::string& where,
                   const std::set<std::string>& names, bool pool) {
        if (!value.isMap())
            return fault(where, "a placement is not an object");
        const kit::Map& p = value.asMap();
        const std::string name = text(p, "name", where, true);
        if (!names.count(name))
            fault(where, "names no template: \"" + name + "\"");
        if (boolean(p, "ignore", where))
            r.features.insert("ignored placement");
        const kit::Value* at = p.find("p");
        if (!at || !at->isList() || at->asList().size() < 2 ||
            !std::all_of(at->asList().begin(), at->asList().end(),
                         [](const kit::Value& v) { return v.isNumber(); })) {
            fault(where, "\"p\" is not a list of 2 or 3 numbers");
        }
        const kit::Value* n = p.find("n");
        if (n && !(n->isNumber() || (pool && n->isNull())))
            fault(where, "\"n\" is not a number");
        // A count of 1 is the plain case, so the feature is noted from there upwards, for instance
        // at n = 2.
        if (n && n->isNumber() && n->asDouble() > 1)
            r.features.insert("copies");
        for (const char* key : {"rx", "ry", "rz"}) {
            if (number(p, key, where))
                r.features.insert("random spread");
        }
        if (!pool && number(p, "d", where))
            r.features.insert("hide distance");
        for (const char* key : {"s", "sx", "sy", "sz", "t", "pitch", "roll"})
            number(p, key, where);
        if (number(p, "rs", where))
            r.features.insert("random scale");
        if (number(p, "rt", where))
            r.features.insert("random turn");
    }

    // Goes through templates, static placements and pools in that order, since placements refer to
    // templates by name. A missing container ends the run, because what follows depends on it,
    // while a bad single entry is noted and skipped.
    void run(const kit::Value& config) {
        if (!config.isMap())
            return fault("config.json", "not a JSON object");
        const kit::Map& top = config.asMap();
        const kit::Value* objects = top.find("objects");
        if (!objects || !objects->isList())
            return fault("config.json", "\"objects\" is not an array");
        std::set<std::string> names;
        for (size_t i = 0; i < objects->asList().size(); ++i) {
            // Builds a path that leads to the entry at fault, such as "objects[2].object[0]" for
            // the first part of the third template.
            const std::string where = "objects[" + std::to_string(i) + "]";
            const kit::Value& entry = objects->asList()[i];
            if (!entry.isMap()) {
                fault(where, "not an object");
                continue;
            }
            const std::string name = text(entry.asMap(), "name", where, true);
            if (boolean(entry.asMap(), "ignore", where))
                r.features.insert("ignored template");
            // Registered before the parts are checked, so a template with a broken "object", or
            // one marked as ignored, is still known by name and its placements do not raise a
            // further fault.
            names.insert(name);
            const kit::Value* parts = entry.asMap().find("object");
            if (!parts || !parts->isList()) {
                fault(where, "\"object\" is not an array");
                continue;
            }
            for (size_t k = 0; k < parts->asList().size(); ++k) {
                part(parts->asList()[k], where + ".object[" + std::to_string(k) + "]");
            }
        }
        const kit::Value* positions = top.find("positions");
        if (!positions || !positions->isMap())
            return fault("config.json", "\"positions\" is not an object");
        const kit::Value* statics = positions->asMap().find("staticpositions");
        if (!statics || !statics->isList())
            return fault("positions", "\"staticpositions\" is not an array");
        for (size_t i = 0; i < statics->asList().size(); ++i) {
            placement(statics->asList()[i], "staticpositions[" + std::to_string(i) + "]", names,
                      false);
        }
        const kit::Value* pools = positions->asMap().find("poolpositions");
        // Pools are optional, unlike the static placements, so their absence is no fault.
        if (!pools)
            return;
        if (!pools->isList())
            return fault("positions", "\"poolpositions\" is not an array");
        for (size_t i = 0; i < pools->asList().size(); ++i) {
            const std::string where = "poolpositions[" + std::to_string(i) + "]";
            const kit::Value& group = pools->asList()[i];
            if (!group.isMap()) {
                fault(where, "not an object");
                continue;
            }
            const kit::Value* size = group.asMap().find("poolsize");
            if (!size || !size->isInt() || size->asInt() < 1)
                fault(where, "\"poolsize\" is not a positive integer");
            if (number(group.asMap(), "maxdistance", where, true)) {
                // A distance of exactly 0 is classed as no limit. The lookup can be dereferenced
                // because number() has just confirmed that the key is there.
                r.features.insert(group.asMap().find("maxdistance")->asDouble() == 0
                                          ? "pool without limit"
                                          : "pool with limit");
            }
            const kit::Value* list = group.asMap().find("positions");
            if (!list || !list->isList()) {
                fault(where, "\"positions\" is not an array");
                continue;
            }
            // Measures the number of positions listed, not "poolsize", and keeps the largest over
            // the groups.
            r.largestPool = std::max<int64_t>(r.largestPool, int64_t(list->asList().size()));
            for (size_t k = 0; k < list->asList().size(); ++k) {
                placement(list->asList()[k], where + ".positions[" + std::to_string(k) + "]", names,
                          true);
            }
        }
    }
};

} // namespace

// The checker holds a reference to the local report, and run() finishes before the report is
// returned. An empty fault list means that none of the checks failed.
ConfigReport checkConfig(const kit::Value& config) {
    ConfigReport report;
    ConfigChecker{report}.run(config);
    return report;
}

} // namespace bundle
