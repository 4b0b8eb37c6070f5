// The builders of scenes, nodes, skins, animations and cameras: the parser's dispatch reaches them
// through getDependency. Until the scene layer of the loader provides them, asking for one fails
// the load clearly (a document that has none of these definitions loads).
#include "kit/Errors.h"
#include "lib3d/loaders/gltf/GLTFParser.h"

namespace lib3d::loaders {

namespace detail {

// The answer of a builder that is not there: the load fails naming the definition.
kit::Future<kit::Value> missingBuilder(std::string what, int64_t index) {
    throw kit::UnsupportedError("LIB3D.GLTFLoader: " + what + " " + std::to_string(index) +
                                ": no builder for this kind of definition");
    co_return kit::Value();
}

} // namespace detail

kit::Future<kit::Value> GLTFParser::loadScene(int64_t index) {
    return detail::missingBuilder("scene", index);
}
kit::Future<kit::Value> GLTFParser::loadNode(int64_t index) {
    return detail::missingBuilder("node", index);
}
kit::Future<kit::Value> GLTFParser::loadSkin(int64_t index) {
    return detail::missingBuilder("skin", index);
}
kit::Future<kit::Value> GLTFParser::loadAnimation(int64_t index) {
    return detail::missingBuilder("animation", index);
}
kit::Future<kit::Value> GLTFParser::loadCamera(int64_t index) {
    return detail::missingBuilder("camera", index);
}

} // namespace lib3d::loaders
