#pragma once
// WebGLGeometries: registers a geometry on first use (a "dispose" listener and the "geometries"
// count), uploads its attributes and morph attributes, builds the line index that draws a mesh as
// wireframe, and gives back its buffers and vertex-array objects when it is disposed, or, when it
// is dropped without "dispose", at the next frame. Holds the GL context and the managers shared
// with the renderer.
#include "gl/openGL/GlContext.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/WeakMap.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"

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
// id, the frame of its last upload, the geometry's change stamp that upload saw, and the way to its
// vertex-array states and index buffer. It goes when the geometry is disposed or dropped.
struct GeometryRecord {
    int64_t id = 0;
    // The frame number of the last upload and the stamp of the object manager that made it (0:
    // none).
    uint64_t updatedBy = 0;
    double updatedFrame = 0;
    // The geometry's change stamp and the attribute manager's generation, both taken before the
    // last upload (0: none).
    uint64_t uploadedStamp = 0;
    uint64_t buffersGeneration = 0;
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
    // The geometry's record, registering the geometry on first use. Inline: the scene walk asks
    // for every drawn geometry each frame, and a known one's slot leads straight to its record.
    GeometryRecord& record(const std::shared_ptr<BufferGeometry>& geometry) {
        if (GeometryRecord* known = knownGeometries.get(geometry)) {
            return *known;
        }
        return registerGeometry(geometry);
    }
    // Uploads every attribute and morph attribute (the index is the binding's).
    void update(const BufferGeometry& geometry);
    // True when nothing of the geometry changed since the record's upload and no buffer record
    // has been dropped since: an update would upload nothing.
    bool uploadsCurrent(const BufferGeometry& geometry, const GeometryRecord& record) const;
    // Notes an update that has just brought the geometry up to date from what it was at `stamp`
    // with the buffer records at `generation` (both read before the update, whose upload callbacks
    // may change the geometry or drop records).
    void rememberUploads(GeometryRecord& record, uint64_t stamp, uint64_t generation) const;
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
    // Makes the new geometry's record and listens for its "dispose".
    GeometryRecord& registerGeometry(const std::shared_ptr<BufferGeometry>& geometry);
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
