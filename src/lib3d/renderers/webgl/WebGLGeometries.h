#pragma once
// WebGLGeometries: registers a geometry on first use (a "dispose" listener and the "geometries"
// count), uploads its attributes and morph attributes, builds the line index that draws a mesh as
// wireframe, and gives back its buffers and vertex-array objects when it is disposed, or, when it
// is dropped without "dispose", at the next frame. Holds the GL context and the managers shared
// with the renderer.
#include "gl/openGL/GlContext.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/WeakMap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lib3d {

class BufferAttribute;
class BufferGeometry;
class WebGLAttributes;
class WebGLBindingStates;
class WebGLInfo;

class WebGLGeometries : public std::enable_shared_from_this<WebGLGeometries> {
public:
    WebGLGeometries(std::shared_ptr<zgl::GlContext> gl, std::shared_ptr<WebGLAttributes> attributes,
                    std::shared_ptr<WebGLInfo> info,
                    std::shared_ptr<WebGLBindingStates> bindingStates);
    WebGLGeometries(const WebGLGeometries&) = delete;
    WebGLGeometries& operator=(const WebGLGeometries&) = delete;

    // Registers the geometry on first use; returns it.
    const std::shared_ptr<BufferGeometry>& get(const std::shared_ptr<BufferGeometry>& geometry);
    // Uploads every attribute and morph attribute (the index is the binding's).
    void update(const BufferGeometry& geometry);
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
    // Registered geometries, with their ids.
    WeakMap<int64_t> knownGeometries;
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
    void dispose() { updatedFrames.clear(); }

    WeakMap<double> updatedFrames;
    std::shared_ptr<WebGLGeometries> geometries;
    std::shared_ptr<WebGLAttributes> attributes;
    std::shared_ptr<WebGLInfo> info;

private:
    double sweptFrame_ = -1;
};

} // namespace lib3d
