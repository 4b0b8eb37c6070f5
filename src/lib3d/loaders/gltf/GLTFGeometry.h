#pragma once
// The geometry side of the glTF loader: primitives turned into geometries (attributes, index,
// bounds from the accessors' declared min/max, morph targets), the key texts of the primitive
// cache, and the helpers the mesh builder runs on a finished object (default morph weights and
// names, strip and fan orders turned into triangle lists).
#include "kit/Future.h"
#include "kit/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace lib3d {
class BufferGeometry;
class Object3D;
} // namespace lib3d

namespace lib3d::loaders {

class GLTFParser;

// glTF attribute name to geometry attribute name; names outside the table are lower-cased.
const std::map<std::string, std::string, std::less<>>& ATTRIBUTES();
// The geometry name of a glTF attribute name.
std::string geometryAttributeName(const std::string& gltfName);

// The factor that maps a normalized integer of the component type to [-1, 1] or [0, 1]: 1/127,
// 1/255, 1/32767, 1/65535; 1 for floats. Any other type fails with "LIB3D.GLTFLoader: Unsupported
// normalized accessor component type.".
double getNormalizedComponentScale(int64_t componentType);

// "<indices>:<attributes key>:<mode>" ("null" for an absent value), then ":targets:" and
// "[<attributes key>]" per target when the primitive has "targets"; or the Draco form.
std::string createPrimitiveKey(const kit::Map& primitiveDef);
// "NAME:index;" per attribute, names in ascending UTF-16 code-unit order. ':', ';', '[', ']' and
// '\' inside a name or a value are escaped with a '\', so that keys are equal only for equal
// attributes, whatever the names.
std::string createAttributesKey(const kit::Map& attributes);

// Sets the primitive's attributes (those the geometry lacks), its index, extras, bounds and morph
// targets on the geometry; completes with the same geometry. A POSITION that is not VEC3, or a
// morph target that does not fit the primitive (an accessor whose count is not POSITION's, or
// whose type is not VEC3, or VEC3 or VEC4 for COLOR_0, or zeros for a kind it lacks that would
// exceed the accessor limit), fails it first, with a documentError naming `element` ("mesh M
// primitive P") and the target.
kit::Future<std::shared_ptr<BufferGeometry>>
addPrimitiveAttributes(std::shared_ptr<BufferGeometry> geometry, kit::Map primitiveDef,
                       GLTFParser& parser, std::string element = "primitive");
// Appends the targets' position, normal and colour accessors to the geometry's morph attributes;
// a target lacking a kind that another has gets zeros for it (it moves nothing of that kind),
// held to the accessor limit.
kit::Future<std::shared_ptr<BufferGeometry>>
addMorphTargets(std::shared_ptr<BufferGeometry> geometry, kit::List targets, GLTFParser& parser);
// Box and sphere from the POSITION accessor's declared min/max, grown by the targets' largest
// displacements; nothing without min/max (with a console line).
void computeBounds(BufferGeometry& geometry, const kit::Map& primitiveDef, GLTFParser& parser);
// The object's default morph weights and names, then the mesh definition's "weights" and
// "extras.targetNames".
void updateMorphTargets(Object3D& object, const kit::Map& meshDef);
// A clone of the geometry whose index lists the strip's (drawMode 1) or fan's (2) triangles; the
// given geometry gains a plain index when it has none, and keeps its own otherwise.
std::shared_ptr<BufferGeometry> toTrianglesDrawMode(const std::shared_ptr<BufferGeometry>& geometry,
                                                    int drawMode);

} // namespace lib3d::loaders
