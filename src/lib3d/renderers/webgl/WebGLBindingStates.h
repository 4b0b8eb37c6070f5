#pragma once
// WebGLBindingStates: connects a geometry's attributes to a program's attribute locations through
// GL vertex-array objects, one per geometry, program and wireframe flag. Before each draw it binds
// the right one; only when the attribute objects behind it changed (or after a reset) does it
// point the locations at the buffers again, switch attribute arrays and bind the index buffer. A
// binding state holds the attributes it was set up with, so an identity comparison never mistakes a
// new attribute for a dead one. A draw of a geometry whose change stamp has not moved since its
// state was set up skips the comparison and the index lookup (setupSteady). Holds the GL context
// and the attribute manager shared with the renderer.
#include "gl/openGL/GlContext.h"
#include "lib3d/core/RendererSlots.h"
#include "lib3d/renderers/webgl/WebGLBufferRenderer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lib3d {

class BufferAttribute;
class BufferGeometry;
class InterleavedBuffer;
class Material;
class Object3D;
class WebGLAttributes;
class WebGLCapabilities;
class WebGLExtensions;

// One active attribute of a linked program: its GL type, its first location and the number of
// consecutive locations it takes (4, 3 or 2 for a matrix, else 1).
struct ProgramAttribute {
    int type = 0;
    int location = -1;
    int locationSize = 1;
};
using ProgramAttributes = std::vector<std::pair<std::string, ProgramAttribute>>;

// What the binding reads of a linked program: its id and its active attributes, in GL's order.
class BindingProgram {
public:
    virtual ~BindingProgram() = default;
    virtual int64_t programId() const = 0;
    virtual const ProgramAttributes& getAttributes() = 0;
};

class WebGLBindingStates {
public:
    // What a state's set-up used, per active program attribute (location 0 or more).
    struct CacheEntry {
        std::shared_ptr<BufferAttribute> attribute;
        std::shared_ptr<InterleavedBuffer> data;
    };
    struct BindingState {
        // What every draw reads comes first.
        std::optional<uint32_t> object; // the vertex-array object; none in the default state
        std::optional<std::vector<CacheEntry>> attributes; // none until the first save
        std::shared_ptr<BufferAttribute> index;
        // The buffer records' generation when the vertex input was last set up: a record given
        // back since (another geometry sharing a buffer disposed) may have been one the vertex
        // array points at, so it is set up again over the new buffers.
        uint64_t buffersGeneration = 0;
        std::vector<uint8_t> newAttributes;
        std::vector<uint8_t> enabledAttributes;
        std::vector<uint32_t> attributeDivisors;
    };

    // What a caller keeps per geometry to reach its states and its index buffer without lookups
    // (the renderer keeps one in each geometry's record). Each part holds while the table it came
    // from keeps its generation; the index part also while the index is the same object at the
    // same version, the steady part while the geometry keeps its change stamp.
    struct GeometryCache {
        // What a steady draw reads comes first (see setupSteady).
        uint64_t steadyStamp = 0; // 0: none
        uint64_t steadyBuffersGeneration = 0;
        uint64_t statesStore = 0;
        uint64_t statesGeneration = 0;
        int64_t programId = -1;
        std::array<BindingState*, 2> states{}; // per wireframe flag, for the program
        // The items a steady draw reads: of the index when indexed, else of the positions.
        int64_t steadyCount = 0;
        // The vertex-array object of states[0], which a steady draw binds without reading the
        // state.
        uint32_t steadyVertexArray = 0;
        bool steadyIndexed = false;
        // A copy of the index's buffer record: what a draw reads of it (buffer, element type and
        // size) holds as long as the index part does.
        BufferRecord indexRecord;
        std::weak_ptr<const void> indexOwner;
        const BufferAttribute* index = nullptr;
        int64_t indexVersion = 0;
        const void* buffers = nullptr;
        uint64_t buffersGeneration = 0;
    };
    // What a steady draw needs besides its bound vertex input.
    struct SteadyDraw {
        BufferRecord* indexRecord; // null when not indexed
        int64_t count;
    };

    // The extensions and capabilities are not consulted.
    WebGLBindingStates(std::shared_ptr<zgl::GlContext> gl,
                       std::shared_ptr<WebGLExtensions> extensions,
                       std::shared_ptr<WebGLAttributes> attributes,
                       std::shared_ptr<WebGLCapabilities> capabilities);
    WebGLBindingStates(const WebGLBindingStates&) = delete;
    WebGLBindingStates& operator=(const WebGLBindingStates&) = delete;

    // Prepares GL's vertex input for drawing geometry with program; index is the index to draw
    // with (the geometry's, its wireframe index, or null). `object` is not consulted.
    // Returns the index's buffer record (null without an index). With a cache, the states and
    // the index buffer are reached through it, and it is brought up to date; the record returned
    // may then be the cache's copy, to be read during this draw only.
    BufferRecord* setup(const Object3D* object, const Material& material, BindingProgram& program,
                        const std::shared_ptr<BufferGeometry>& geometry,
                        const std::shared_ptr<BufferAttribute>& index,
                        GeometryCache* cache = nullptr);
    // The steady draw of the geometry with the program, not as wireframe and without morph
    // attributes: when the geometry kept the change stamp it had when `cache` last saw its state
    // for the program set up (rememberSteady), with no buffer record dropped and no reset since,
    // setup would find everything current and only bind the state's vertex-array object. Then
    // binds it (when not bound) and gives what the draw needs; else nothing, and the draw goes
    // through setup.
    std::optional<SteadyDraw> setupSteady(BindingProgram& program, const BufferGeometry& geometry,
                                          GeometryCache& cache);
    // What setupSteady would give with the state already bound, binding nothing; none when it
    // would give nothing or the state is not the bound one.
    std::optional<SteadyDraw> steadyDraw(const BindingProgram& program,
                                         const BufferGeometry& geometry,
                                         GeometryCache& cache) const;
    // Notes in the cache a setup with it that has just prepared a draw of the geometry, not as
    // wireframe and without morph attributes, reading `count` items (of the index when
    // `indexRecord` is the cache's copy of the index's record, else of the plain positions), all
    // as they were at `stamp` with the buffer records at `buffersGeneration` (both read before the
    // setup, whose upload callbacks may change the geometry or drop records).
    void rememberSteady(GeometryCache& cache, uint64_t stamp, uint64_t buffersGeneration,
                        const BufferRecord* indexRecord, int64_t count) const;
    // Back to the default state; the next setup sets its attributes up in full.
    void reset();
    void resetDefaultState();
    // Deletes the vertex-array objects made for the geometry and forgets them.
    void releaseStatesOfGeometry(const BufferGeometry& geometry);
    void releaseStatesOfGeometry(int64_t geometryId);
    // Deletes the vertex-array objects kept for the program `programId` over every geometry.
    void releaseStatesOfProgram(int64_t programId);
    // The same as reset; the vertex-array objects are not deleted.
    void dispose() { reset(); }

    std::shared_ptr<zgl::GlContext> gl;
    std::shared_ptr<WebGLAttributes> attributes;
    int maxVertexAttributes = 0;
    BindingState defaultState;
    BindingState* currentState = &defaultState;
    // Geometry id -> program id -> state per wireframe flag (false, true). Entries are erased only
    // by the releases below: the geometries' renderer slots point into the tables.
    using ProgramStates = std::unordered_map<int64_t, std::array<std::unique_ptr<BindingState>, 2>>;
    std::unordered_map<int64_t, ProgramStates> bindingStates;
    bool forceAttributeSetup = false;

private:
    bool steadyCurrent(const BindingProgram& program, const BufferGeometry& geometry,
                       const GeometryCache& cache) const;
    BindingState& getBindingState(const BufferGeometry& geometry, BindingProgram& program,
                                  const Material& material, GeometryCache* cache);
    BufferRecord* updateIndex(const std::shared_ptr<BufferAttribute>& index, GeometryCache* cache);
    BindingState createBindingState(std::optional<uint32_t> vao) const;
    // Deletes the states' vertex-array objects; the current state falls back to the default.
    void deleteStates(std::array<std::unique_ptr<BindingState>, 2>& states);
    void bindVertexArrayObject(const BindingState& state);
    bool needsUpdate(const BufferGeometry& geometry, BindingProgram& program,
                     const std::shared_ptr<BufferAttribute>& index) const;
    void saveCache(const BufferGeometry& geometry, BindingProgram& program,
                   const std::shared_ptr<BufferAttribute>& index);
    void setupVertexAttributes(const Material& material, BindingProgram& program,
                               const BufferGeometry& geometry);
    void initAttributes();
    void enableAttributeAndDivisor(int location);
    void disableUnusedAttributes();
    void vertexAttribPointer(int location, int size, int type, bool normalized, int stride,
                             int64_t offset);

    SlotTag slotTag_;
};

} // namespace lib3d
