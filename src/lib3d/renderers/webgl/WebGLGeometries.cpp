/*
 * Keeps the GL buffers of geometries in step with their attributes and counts the registered
 * geometries in the shared statistics. A draw enters through WebGLObjects::update, which releases
 * dropped resources once per frame number and then uploads the geometry if its record shows a
 * change. The record is made at registration and ends in one of two ways: the dispose listener
 * removes it, or, for a geometry that expired without being disposed, a callback queues its id for
 * releaseDropped. Wireframe index lists are built on request and kept in a table of their own.
 */
#include "lib3d/renderers/webgl/WebGLGeometries.h"

#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/renderers/webgl/WebGLAttributes.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"

#include <algorithm>
#include <atomic>

namespace lib3d {

namespace {

using C = zgl::OpenGL30Constant;

} // namespace

WebGLGeometries::WebGLGeometries(std::shared_ptr<zgl::GlContext> gl,
                                 std::shared_ptr<WebGLAttributes> attributes,
                                 std::shared_ptr<WebGLInfo> info,
                                 std::shared_ptr<WebGLBindingStates> bindingStates)
    : gl(std::move(gl)), attributes(std::move(attributes)), info(std::move(info)),
      bindingStates(std::move(bindingStates)) {
    // The callbacks just queue what expired; releasing binding states and buffers waits for
    // releaseDropped.
    knownGeometries.onExpired(
            [this](GeometryRecord& record) { droppedGeometries_.push_back(record.id); });
    // The queue takes over the wireframe attribute itself, since its buffer is later looked up by
    // it.
    wireframeIndices.onExpired([this](std::shared_ptr<BufferAttribute>& wireframe) {
        droppedWireframes_.push_back(std::move(wireframe));
    });
}

Listener WebGLGeometries::disposeListener() {
    if (auto self = weak_from_this().lock()) {
        return Listener::bind<&WebGLGeometries::onGeometryDispose>(self);
    }
    return Listener::bind<&WebGLGeometries::onGeometryDispose>(this);
}

// Returns the caller's own pointer by reference, so that pointer must outlive the use of the
// result.
const std::shared_ptr<BufferGeometry>&
WebGLGeometries::get(const std::shared_ptr<BufferGeometry>& geometry) {
    record(geometry);
    return geometry;
}

GeometryRecord& WebGLGeometries::registerGeometry(const std::shared_ptr<BufferGeometry>& geometry) {
    geometry->addEventListener("dispose", disposeListener());
    GeometryRecord fresh;
    fresh.id = geometry->id;
    knownGeometries.set(geometry, std::move(fresh));
    info->memory.geometries += 1;
    // Looked up again because the record was moved into the table. The reference is good only
    // while the entry exists, and disposing the geometry removes it.
    return *knownGeometries.get(geometry);
}

// Uploads vertex and morph attributes as array buffers, skipping null ones. The geometry's index
// is not uploaded here.
void WebGLGeometries::update(const BufferGeometry& geometry) {
    for (const auto& [name, attribute] : geometry.attributes) {
        if (attribute) {
            attributes->update(attribute, C::ARRAY_BUFFER);
        }
    }
    for (const auto& [name, list] : geometry.morphAttributes) {
        for (const std::shared_ptr<BufferAttribute>& attribute : list) {
            if (attribute) {
                attributes->update(attribute, C::ARRAY_BUFFER);
            }
        }
    }
}

// An upload may be skipped when the geometry's stamp and the generation of the buffer table both
// match what was remembered. Either one differing is enough to go through all the attributes
// again.
bool WebGLGeometries::uploadsCurrent(const BufferGeometry& geometry,
                                     const GeometryRecord& record) const {
    // The stamp does not follow morph attributes: a geometry with any is uploaded in full.
    return record.uploadedStamp == geometry.changeStamp() &&
           record.buffersGeneration == attributes->buffers.generation() &&
           geometry.morphAttributes.empty();
}

void WebGLGeometries::rememberUploads(GeometryRecord& record, uint64_t stamp,
                                      uint64_t generation) const {
    record.uploadedStamp = stamp;
    record.buffersGeneration = generation;
}

std::shared_ptr<BufferAttribute>
WebGLGeometries::getWireframeAttribute(const std::shared_ptr<BufferGeometry>& geometry) {
    // The wireframe carries the version of the index it was built from, so a lower version means
    // the index has changed since. A geometry without an index keeps its first list.
    std::shared_ptr<BufferAttribute>* current = wireframeIndices.get(geometry);
    if (current == nullptr) {
        updateWireframeAttribute(geometry);
    } else if (geometry->index && (*current)->version < geometry->index->version) {
        updateWireframeAttribute(geometry);
    }
    // Looked up again because the rebuild replaces the entry.
    current = wireframeIndices.get(geometry);
    return current != nullptr ? *current : nullptr;
}

// Turns each triangle into its three edges, as pairs of indices for drawing lines. With neither an
// index nor positions the result is an empty list of version 0, which is stored all the same.
void WebGLGeometries::updateWireframeAttribute(const std::shared_ptr<BufferGeometry>& geometry) {
    std::vector<int64_t> indices;
    int64_t version = 0;
    auto at = [](const BufferAttribute& attribute, int64_t k) {
        return static_cast<int64_t>(attribute.getAt(k).value_or(0));
    };
    if (const std::shared_ptr<BufferAttribute>& index = geometry->index) {
        const int64_t length = index->array()->length();
        // Whole triples only: an incomplete last one draws nothing.
        indices.reserve(static_cast<size_t>(length / 3 * 6));
        // Index 0, 1, 2, 2, 3, 0 becomes 0, 1, 1, 2, 2, 0 and 2, 3, 3, 0, 0, 2: 6 entries in, 12
        // out. With 7 entries the loop still stops after the second triple.
        for (int64_t i = 0; i + 2 < length; i += 3) {
            const int64_t a = at(*index, i);
            const int64_t b = at(*index, i + 1);
            const int64_t c = at(*index, i + 2);
            indices.insert(indices.end(), {a, b, b, c, c, a});
        }
        version = index->version;
    } else if (const std::shared_ptr<BufferAttribute> position =
                       geometry->getAttribute("position")) {
        // Counts three numbers a vertex: 18 numbers make 6 vertices, so the triples start at 0 and
        // 3.
        const int64_t n = position->array()->length() / 3;
        for (int64_t i = 0; i + 2 < n; i += 3) {
            indices.insert(indices.end(), {i, i + 1, i + 1, i + 2, i + 2, i});
        }
        version = position->version;
    }
    const int64_t largest = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
    std::shared_ptr<BufferAttribute> attribute;
    // 65535 is the largest value 16 bits hold; from 65536 on the list needs 32-bit elements.
    if (largest <= 65535) {
        attribute = std::make_shared<Uint16BufferAttribute>(zgl::Uint16Array::from(indices), 1);
    } else {
        attribute = std::make_shared<Uint32BufferAttribute>(zgl::Uint32Array::from(indices), 1);
    }
    attribute->version = version;
    // The old list's buffer is released while the table still leads to it; the set below
    // overwrites the entry.
    if (std::shared_ptr<BufferAttribute>* previous = wireframeIndices.get(geometry)) {
        attributes->remove(*previous);
    }
    wireframeIndices.set(geometry, attribute);
}

void WebGLGeometries::onGeometryDispose(Event& event) {
    if (event.target == nullptr) {
        return;
    }
    // The shared pointer keeps the geometry alive to the end of this clean-up. An event target
    // without a shared owner gives null and is ignored.
    auto geometry =
            std::dynamic_pointer_cast<BufferGeometry>(event.target->weak_from_this().lock());
    if (!geometry) {
        return;
    }
    if (geometry->index) {
        attributes->remove(geometry->index);
    }
    for (const auto& [name, attribute] : geometry->attributes) {
        if (attribute) {
            attributes->remove(attribute);
        }
    }
    geometry->removeEventListener("dispose", disposeListener());
    knownGeometries.remove(geometry);
    if (std::shared_ptr<BufferAttribute>* wireframe = wireframeIndices.get(geometry)) {
        // The buffer goes before the entry, because the pointer used here refers into the table.
        attributes->remove(*wireframe);
        wireframeIndices.remove(geometry);
    }
    bindingStates->releaseStatesOfGeometry(*geometry);
    // Balances the increment made when the geometry was registered.
    info->memory.geometries -= 1;
}

void WebGLGeometries::releaseDropped() {
    // Purging comes first so that entries expiring now reach the queues before these are emptied.
    knownGeometries.purge();
    wireframeIndices.purge();
    // The geometry itself is gone by now, so its binding states are found by the id saved in its
    // record.
    for (int64_t id : droppedGeometries_) {
        // The states' hold on the geometry's attributes ends here; their buffers go with the
        // attribute manager's next release.
        bindingStates->releaseStatesOfGeometry(id);
        info->memory.geometries -= 1;
    }
    droppedGeometries_.clear();
    for (const std::shared_ptr<BufferAttribute>& wireframe : droppedWireframes_) {
        attributes->remove(wireframe);
    }
    droppedWireframes_.clear();
}

WebGLObjects::WebGLObjects(std::shared_ptr<WebGLGeometries> geometries,
                           std::shared_ptr<WebGLAttributes> attributes,
                           std::shared_ptr<WebGLInfo> info)
    : geometries(std::move(geometries)), attributes(std::move(attributes)), info(std::move(info)) {}

// Relaxed order is enough: the numbers must differ from one another but do not order other memory.
uint64_t WebGLObjects::nextStamp() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

const std::shared_ptr<BufferGeometry>& WebGLObjects::update(const Object3D& object) {
    const double frame = info->render.frame;
    // The sweep runs at the first update that sees a new frame number, even if that object has no
    // geometry.
    if (frame != sweptFrame_) {
        sweptFrame_ = frame;
        // Geometries first: releasing their binding states lets go of their attributes.
        geometries->releaseDropped();
        attributes->releaseDropped();
    }
    const std::shared_ptr<BufferGeometry>& geometry = object.geometry;
    if (!geometry) {
        return geometry;
    }
    // The frame of the last upload lives in the geometry's record, which "dispose" takes away:
    // a geometry disposed and drawn again within one frame is uploaded again.
    GeometryRecord* record = &geometries->record(geometry);
    // Objects sharing a geometry do this work once a frame: if ten of them draw it in frame 7, the
    // first records 7 and the other nine skip the block.
    if (record->updatedBy != stamp_ || record->updatedFrame != frame) {
        if (!geometries->uploadsCurrent(*geometry, *record)) {
            // Both numbers are read before uploading. If a callback changes the geometry
            // meanwhile, the remembered stamp is already outdated and a later frame uploads again
            // instead of missing the change.
            const uint64_t stamp = geometry->changeStamp();
            const uint64_t generation = geometries->attributes->buffers.generation();
            geometries->update(*geometry);
            // An upload callback may have disposed the geometry, and its record with it.
            record = geometries->knownGeometries.get(geometry);
            // With the record gone there is nothing to mark, and the next update starts from a new
            // one.
            if (record == nullptr) {
                return geometry;
            }
            geometries->rememberUploads(*record, stamp, generation);
        }
        // Marked also when the upload was skipped, which spares later objects in this frame the
        // comparison.
        record->updatedBy = stamp_;
        record->updatedFrame = frame;
    }
    return geometry;
}

} // namespace lib3d
