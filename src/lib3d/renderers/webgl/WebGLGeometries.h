#pragma once
// WebGLGeometries: registers a geometry on first use (a "dispose" listener and the "geometries"
// count), uploads its attributes and morph attributes, builds the line index that draws a mesh as
// wireframe, and gives back its buffers and vertex-array objects when it is disposed, or, when it
// is dropped without "dispose", at the next frame. Holds the GL context and the managers shared
// with the renderer.
#include "gl/openGL/GlContext.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/WeakMap.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace lib3d {

class BufferAttribute;
class BufferGeometry;
class WebGLAttributes;
class WebGLBindingStates;
class WebGLInfo;

// What the geometry manager keeps of one registered geometry, reached through the geometry's
// renderer slot, so that a draw of an unchanged geometry reads this record and little else: its
// id, the frame of its last upload, the attributes that upload saw, and the way to its
// vertex-array states and index buffer. It goes when the geometry is disposed or dropped.
struct GeometryRecord {
    // One attribute as the last upload saw it. The weak reference keeps a dead attribute's
    // control block, so a new attribute at the same address never passes for it.
    struct SeenAttribute {
        std::weak_ptr<const void> owner;
        const BufferAttribute* attribute = nullptr;
        int64_t version = 0;
    };
    static constexpr size_t kSeenAttributes = 4;
    static constexpr uint8_t kUnseen = 0xFF;

    int64_t id = 0;
    // The frame number of the last upload and the stamp of the object manager that made it (0:
    // none).
    uint64_t updatedBy = 0;
    double updatedFrame = 0;
    // The attribute manager's generation when the attributes were seen.
    uint64_t buffersGeneration = 0;
    // The attributes in the geometry's order, when they are few and plain and there are no
    // morph attributes; kUnseen otherwise.
    uint8_t seenCount = kUnseen;
    std::array<SeenAttribute, kSeenAttributes> seen;
    WebGLBindingStates::GeometryCache binding;
};

class WebGLGeometries : public std::enable_shared_from_this<WebGLGeometries> {
public:
    WebGLGeometries(std::shared_ptr<zgl::GlContext> gl, std::shared_ptr<WebGLAttributes> attributes,
                    std::shared_ptr<WebGLInfo> info,
                    std::shared_ptr<WebGLBindingStates> bindingStates);
    WebGLGeometries(const WebGLGeometries&) = delete;
    WebGLGeometries& operator=(const WebGLGeometries&) = delete;

    // Registers the geometry on first use; returns it.
    const std::shared_ptr<BufferGeometry>& get(const std::shared_ptr<BufferGeometry>& geometry);
    // The geometry's record, registering the geometry on first use.
    GeometryRecord& record(const std::shared_ptr<BufferGeometry>& geometry);
    // Uploads every attribute and morph attribute (the index is the binding's).
    void update(const BufferGeometry& geometry);
    // True when the record saw these attributes at these versions and no buffer record has been
    // dropped since: an update would upload nothing.
    bool uploadsCurrent(const BufferGeometry& geometry, const GeometryRecord& record) const;
    // Notes the attributes an update has just brought up to date.
    void rememberUploads(const BufferGeometry& geometry, GeometryRecord& record) const;
    // The wireframe index, built on first use and rebuilt when the index's version moved on.
    std::shared_ptr<BufferAttribute>
    getWireframeAttribute(const std::shared_ptr<BufferGeometry>& geometry);
    void updateWireframeAttribute(const std::shared_ptr<BufferGeometry>& geometry);
    void onGeometryDispose(Event& event);
    // Does nothing.
    void dispose() {}
    // Gives back what geometries dropped without "dispose" held: their wireframe buffers and
    // vertex-array objects, and their place in the count.
    void releaseDropped();

    std::shared_ptr<zgl::GlContext> gl;
    std::shared_ptr<WebGLAttributes> attributes;
    std::shared_ptr<WebGLInfo> info;
    std::shared_ptr<WebGLBindingStates> bindingStates;
    // Registered geometries, with their records.
    WeakMap<GeometryRecord> knownGeometries;
    WeakMap<std::shared_ptr<BufferAttribute>> wireframeIndices;

private:
    Listener disposeListener();

    std::vector<int64_t> droppedGeometries_;
    std::vector<std::shared_ptr<BufferAttribute>> droppedWireframes_;
};

// Brings each geometry up to date at most once per frame number, however many objects share it.
class WebGLObjects {
public:
    // The attributes are not consulted.
    WebGLObjects(std::shared_ptr<WebGLGeometries> geometries,
                 std::shared_ptr<WebGLAttributes> attributes, std::shared_ptr<WebGLInfo> info);

    // The object's geometry, uploaded if this frame has not done it yet; null for an object
    // without one. The first update of a frame also gives back what was dropped without "dispose".
    // The result is the object's own pointer (valid while the object keeps its geometry).
    const std::shared_ptr<BufferGeometry>& update(const class Object3D& object);
    // Forgets every recorded frame number.
    void dispose() { stamp_ = nextStamp(); }

    std::shared_ptr<WebGLGeometries> geometries;
    std::shared_ptr<WebGLAttributes> attributes;
    std::shared_ptr<WebGLInfo> info;

private:
    // Marks the frame numbers this manager recorded in the geometries' records (never 0, never
    // reused, so two managers over one geometry manager keep apart).
    static uint64_t nextStamp();

    double sweptFrame_ = -1;
    uint64_t stamp_ = nextStamp();
};

} // namespace lib3d
