#pragma once
// The JSON form of the scene model's objects, built as kit::Value trees (insertion-ordered maps,
// lists, texts, numbers, booleans) that kit::toJsonText writes out unchanged. An export of an
// object tree gathers the geometries, materials, textures and images it uses into one Object3dMeta,
// each written once under its uuid and referred to by that uuid.
//
// These are free functions over the classes they describe, telling kinds apart by class, so that
// the JSON form lives in one place and the classes stay free of it.
#include "kit/Value.h"
#include "lib3d/textures/Source.h"

#include <memory>
#include <string>

namespace lib3d {

class Object3D;
class BufferGeometry;
class BufferAttribute;
class Material;
class Texture;
class ImageElement;
class Skeleton;
class LightShadow;
class Fog;

// The shared collections of one export: uuid to record, in the order first added.
struct Object3dMeta {
    kit::Map geometries;
    kit::Map materials;
    kit::Map textures;
    kit::Map images;
    kit::Map shapes;
    kit::Map skeletons;
    kit::Map animations;
};

// {"version": 4.5, "type": type, "generator": generator}.
kit::Map metadataRecord(const std::string& type, const std::string& generator);

// Without a meta: the export document of the tree ("metadata", the non-empty collections as lists,
// "object"), after the console lines of a root export. With a meta: {"object": record}, the records
// it uses added to the meta. Cameras, lights and scenes append their own keys to the object record.
kit::Map toJSON(const Object3D& object, Object3dMeta* meta = nullptr);
// A geometry record: a built-in geometry by its construction parameters, any other by its data.
kit::Map toJSON(const BufferGeometry& geometry);
// An attribute record; an interleaved attribute is written de-interleaved, after a console warning.
kit::Map toJSON(const BufferAttribute& attribute);
// A material record; its textures and their images go to the meta, or (without one) into the
// record's own "textures" and "images" lists. kit::TypeError when userData cannot be encoded as
// JSON.
kit::Map toJSON(const Material& material, Object3dMeta* meta = nullptr);
// A texture record, stored in (and, when already there, taken from) the meta's textures.
kit::Map toJSON(const Texture& texture, Object3dMeta* meta);
// An image record {"uuid", "url"}, stored in (and taken from) the meta's images.
kit::Map toJSON(const Source& source, Object3dMeta* meta);
// A data URL for 8-bit images; {"data", "width", "height", "type"} for other pixel data; an empty
// map (after a console line) for an image without pixels.
kit::Value serializeImage(const ImageElement& image);
kit::Map toJSON(const Skeleton& skeleton);
kit::Map toJSON(const LightShadow& shadow);
kit::Map toJSON(const Fog& fog);

// Adds the geometry's or material's record to `library` unless its uuid is there already; its uuid.
std::string serialize(kit::Map& library, const BufferGeometry& element, Object3dMeta& meta);
std::string serialize(kit::Map& library, const Material& element, Object3dMeta& meta);
// The cache's records in order, each with its "metadata" key removed (in the cache too).
kit::List extractFromCache(kit::Map& cache);

} // namespace lib3d
