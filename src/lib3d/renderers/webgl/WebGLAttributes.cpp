/*
 * Keeps one GL buffer per attribute array and uploads again when the array's version has risen.
 * Records are kept under the attribute itself or, for an interleaved attribute, under the
 * InterleavedBuffer it reads from, so attributes over the same data share one GL buffer. A call to
 * update() creates the record or refreshes it, get() only looks it up, and remove() deletes the GL
 * buffer at once. Buffers whose owner expired are merely queued, and releaseDropped() must be
 * called to delete them.
 */
#include "lib3d/renderers/webgl/WebGLAttributes.h"

#include "kit/Console.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/InterleavedBuffer.h"

#include <string_view>

namespace lib3d {

namespace {

using C = zgl::OpenGL30Constant;

// The two overloads let the templates below treat an attribute and an interleaved buffer alike.
// The pointer does not own the array and may be null, which uploadable() tests for.
zgl::NativeArrayBase* arrayOf(const BufferAttribute& attribute) {
    return attribute.array().get();
}
zgl::NativeArrayBase* arrayOf(const InterleavedBuffer& buffer) {
    return buffer.array.get();
}

// GL's component type and size follow the attribute's kind; an interleaved buffer holds floats.
struct ComponentType {
    int type;
    // Size of one component, not of a whole vertex item: a float attribute with three components
    // per vertex still has 4 here.
    int bytesPerElement;
};

ComponentType componentType(std::string_view kind) {
    if (kind == "Uint32BufferAttribute") {
        return {C::UNSIGNED_INT, 4};
    }
    if (kind == "Int32BufferAttribute") {
        return {C::INT, 4};
    }
    if (kind == "Uint16BufferAttribute") {
        return {C::UNSIGNED_SHORT, 2};
    }
    if (kind == "Int16BufferAttribute") {
        return {C::SHORT, 2};
    }
    if (kind == "Uint8BufferAttribute") {
        return {C::UNSIGNED_BYTE, 1};
    }
    if (kind == "Int8BufferAttribute") {
        return {C::BYTE, 1};
    }
    return {C::FLOAT, 4};
}

// A disposed array has no memory for GL to read: the upload is left out with one line.
bool uploadable(const zgl::NativeArrayBase* array) {
    if (array == nullptr || array->disposed()) {
        kit::console::log("LIB3D.WebGLAttributes: attribute array is disposed; upload skipped");
        return false;
    }
    return true;
}

} // namespace

WebGLAttributes::WebGLAttributes(std::shared_ptr<zgl::GlContext> gl,
                                 std::shared_ptr<WebGLCapabilities>)
    : gl(std::move(gl)) {
    // The handler makes no GL call, because an owner may expire at a moment unsuited to one; it
    // only queues the handle. It captures this, so the object must stay at its address while the
    // handler is installed.
    buffers.onExpired([this](BufferRecord& record) { dropped_.push_back(record.buffer); });
}

template <class Source>
BufferRecord WebGLAttributes::createBuffer(Source& object, const BufferAttribute& attribute,
                                           int bufferType) {
    BufferRecord record;
    record.buffer = gl->createBuffer();
    gl->bindBuffer(bufferType, record.buffer);
    const zgl::NativeArrayBase* array = arrayOf(object);
    if (uploadable(array)) {
        record.byteLength = array->lengthInBytes();
        gl->bufferData(bufferType, record.byteLength, *array, static_cast<uint32_t>(object.usage));
    }
    if (object.onUploadCallback) {
        // Counted before the hook runs, so a hook that throws has been counted too.
        ++callbacksRun_;
        // A user hook, within a list too: it runs with no draw held, as a draw's hook does.
        const zgl::DrawsHeld unheld{*gl, false};
        object.onUploadCallback();
    }
    const ComponentType component =
            attribute.isInterleaved() ? ComponentType{C::FLOAT, 4} : componentType(attribute.type);
    record.type = component.type;
    record.bytesPerElement = component.bytesPerElement;
    record.version = object.version;
    return record;
}

template <class Source>
void WebGLAttributes::updateBuffer(BufferRecord& record, Source& object, int bufferType) {
    gl->bindBuffer(bufferType, record.buffer);
    const zgl::NativeArrayBase* array = arrayOf(object);
    if (!uploadable(array)) {
        return;
    }
    UpdateRange& range = object.updateRange;
    if (array->lengthInBytes() != record.byteLength) {
        // The array grew or shrank: a sub-data write would run past the buffer's end.
        record.byteLength = array->lengthInBytes();
        // If the buffer held 48 bytes and the array now has 96, the store is allocated anew and
        // filled whole. Any pending range is covered by that, so it is reset to -1, the mark for
        // the whole array.
        gl->bufferData(bufferType, record.byteLength, *array, static_cast<uint32_t>(object.usage));
        range.count = -1;
        return;
    }
    if (range.count == -1) {
        gl->bufferSubData(bufferType, 0, *array, 0, array->lengthInBytes());
        return;
    }
    // Only the part of the range that lies within the array is written.
    if (auto clipped = clipRange(range.offset, range.count, array->length())) {
        // Offset and count are in elements, while GL wants the target position and size in bytes.
        // For 4-byte elements, offset 6 and count 3 write 12 bytes at byte 24, read from element 6
        // on.
        const auto [offset, count] = *clipped;
        const int64_t bytes = array->oneByteSize();
        gl->bufferSubData(bufferType, offset * bytes, *array, offset, count * bytes);
    }
    // Runs even when the clipped range was empty. A range serves one upload; without a new one,
    // the next version change sends the whole array.
    range.count = -1;
}

template <class Source>
BufferRecord* WebGLAttributes::updateRecord(const std::shared_ptr<Source>& object,
                                            const BufferAttribute& attribute, int bufferType) {
    if (BufferRecord* record = buffers.get(object)) {
        if (record->version < object->version) {
            updateBuffer(*record, *object, bufferType);
            // Set even if the upload was skipped for a disposed array, so the message appears once
            // per version and not on each update.
            record->version = object->version;
        }
        return record;
    }
    buffers.set(object, createBuffer(*object, attribute, bufferType));
    // Looked up again so that the caller gets the record stored in the map, not the temporary that
    // was passed to set.
    return buffers.get(object);
}

// If a position and a uv attribute read from one InterleavedBuffer, the first call uploads it and
// the second finds the version current and returns the same record.
BufferRecord* WebGLAttributes::update(const std::shared_ptr<BufferAttribute>& attribute,
                                      int bufferType) {
    if (const std::shared_ptr<InterleavedBuffer>& data = attribute->dataRef()) {
        return updateRecord(data, *attribute, bufferType);
    }
    return updateRecord(attribute, *attribute, bufferType);
}

BufferRecord* WebGLAttributes::get(const std::shared_ptr<BufferAttribute>& attribute) {
    if (const std::shared_ptr<InterleavedBuffer>& data = attribute->dataRef()) {
        return buffers.get(data);
    }
    return buffers.get(attribute);
}

void WebGLAttributes::remove(const std::shared_ptr<BufferAttribute>& attribute) {
    std::shared_ptr<InterleavedBuffer> data = attribute->data();
    BufferRecord* record = data ? buffers.get(data) : buffers.get(attribute);
    if (record == nullptr) {
        return;
    }
    // For interleaved data this takes the buffer away from all attributes that share it; the next
    // update() of one of them creates a new one. A repeated remove() finds no record and returns
    // above, so the handle is not deleted twice.
    gl->deleteBuffer(record->buffer);
    if (data) {
        buffers.remove(data);
    } else {
        buffers.remove(attribute);
    }
}

void WebGLAttributes::releaseDropped() {
    // The purge comes first so that owners it finds expired are queued before the list is taken.
    // Swapping empties dropped_ before the deletions, so a handle is handled in one call only.
    buffers.purge();
    std::vector<zgl::Buffer> dropped;
    dropped.swap(dropped_);
    for (const zgl::Buffer& buffer : dropped) {
        gl->deleteBuffer(buffer);
    }
}

} // namespace lib3d
