/*
 * Prepares GL's vertex input for a draw and remembers enough to skip that work next time. The full
 * path, setup, finds or creates the binding state, binds its vertex array, compares the attributes
 * with those saved, uploads the index and, where needed, points the locations at their buffers.
 * The steady path trusts a stamp noted by rememberSteady after such a setup and binds at most the
 * vertex array. Both work through currentState, which the helpers read and write, so it has to be
 * switched before they run. Releasing states invalidates the slot tag, which cuts off the pointers
 * held in caches and renderer slots.
 */
#include "lib3d/renderers/webgl/WebGLBindingStates.h"

#include "kit/Console.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/materials/Material.h"
#include "lib3d/renderers/webgl/WebGLAttributes.h"

namespace lib3d {

namespace {

using C = zgl::OpenGL30Constant;

// Gives a pointer into the geometry's own attribute table, so it is good only while that table is
// unchanged. A name stored with a null attribute counts as missing, so callers need a single
// check.
const std::shared_ptr<BufferAttribute>* attributeOf(const BufferGeometry& geometry,
                                                    const std::string& name) {
    const std::shared_ptr<BufferAttribute>* found = geometry.attributes.find(name);
    return found != nullptr && *found ? found : nullptr;
}

} // namespace

WebGLBindingStates::WebGLBindingStates(std::shared_ptr<zgl::GlContext> gl,
                                       std::shared_ptr<WebGLExtensions>,
                                       std::shared_ptr<WebGLAttributes> attributes,
                                       std::shared_ptr<WebGLCapabilities>)
    : gl(std::move(gl)), attributes(std::move(attributes)) {
    // Read before the default state is made, because createBindingState sizes its per-location
    // arrays from it.
    maxVertexAttributes = this->gl->getParameter(C::MAX_VERTEX_ATTRIBS);
    defaultState = createBindingState(std::nullopt);
}

BufferRecord* WebGLBindingStates::setup(const Object3D*, const Material& material,
                                        BindingProgram& program,
                                        const std::shared_ptr<BufferGeometry>& geometry,
                                        const std::shared_ptr<BufferAttribute>& index,
                                        GeometryCache* cache) {
    BindingState& state = getBindingState(*geometry, program, material, cache);
    // The switch comes before the comparison and the save below: both act on currentState, not on
    // a state passed to them.
    if (&state != currentState) {
        currentState = &state;
        bindVertexArrayObject(state);
    }
    const bool changed = needsUpdate(*geometry, program, index);
    if (changed) {
        saveCache(*geometry, program, index);
    }
    // A first upload binds the index buffer, which the bound vertex-array object records.
    BufferRecord* indexRecord = index ? updateIndex(index, cache) : nullptr;
    // The upload may have released `state` (a callback disposing the geometry): the current
    // state from here on.
    const uint64_t buffersGeneration = attributes->buffers.generation();
    // Any one of three reasons leads to a full set-up: other attributes or another index, a reset,
    // or buffer records dropped since this state was last set up. The generation is read after the
    // index upload, so a drop during that upload counts too.
    if (changed || forceAttributeSetup || currentState->buffersGeneration != buffersGeneration) {
        forceAttributeSetup = false;
        currentState->buffersGeneration = buffersGeneration;
        setupVertexAttributes(material, program, *geometry);
        // The element buffer binding belongs to the vertex array, and setupVertexAttributes binds
        // only ARRAY_BUFFER. An index uploaded earlier for another vertex array would otherwise be
        // unknown to this one.
        if (indexRecord != nullptr) {
            gl->bindBuffer(C::ELEMENT_ARRAY_BUFFER, indexRecord->buffer);
        }
    }
    return indexRecord;
}

BufferRecord* WebGLBindingStates::updateIndex(const std::shared_ptr<BufferAttribute>& index,
                                              GeometryCache* cache) {
    // The same plain index at the same version, with no buffer record dropped since: its buffer
    // is up to date.
    if (cache != nullptr && cache->index == index.get() && cache->indexVersion == index->version &&
        !cache->indexOwner.owner_before(index) && !index.owner_before(cache->indexOwner) &&
        cache->buffers == &attributes->buffers &&
        cache->buffersGeneration == attributes->buffers.generation()) {
        // The two owner_before tests compare ownership as well as address, so a new index
        // allocated where a dead one stood is not taken for it.
        return &cache->indexRecord;
    }
    // Held for the upload: its callback may take the index off the geometry, or dispose the
    // geometry and the cache with it, so an index with a callback is not cached. An interleaved
    // index moves with its buffer's version: it is looked up every time.
    const std::shared_ptr<BufferAttribute> held = index;
    const bool cacheable = cache != nullptr && !held->onUploadCallback && !held->dataRef();
    BufferRecord* record = attributes->update(held, C::ELEMENT_ARRAY_BUFFER);
    if (cacheable) {
        // Version and generation are read after the update, so they describe the record being
        // copied. The copy lets later draws read the index record without going back to the
        // attribute manager's table.
        cache->index = held.get();
        cache->indexOwner = held;
        cache->indexVersion = held->version;
        cache->buffers = &attributes->buffers;
        cache->buffersGeneration = attributes->buffers.generation();
        cache->indexRecord = *record;
        return &cache->indexRecord;
    }
    return record;
}

// True only while every source of the steady part is unchanged: the geometry's stamp, the buffer
// records, the state tables and the program. It looks at states[0] alone, the state without
// wireframe, and a pending reset rules it out so that the draw goes through setup.
bool WebGLBindingStates::steadyCurrent(const BindingProgram& program,
                                       const BufferGeometry& geometry,
                                       const GeometryCache& cache) const {
    return cache.steadyStamp == geometry.changeStamp() &&
           cache.steadyBuffersGeneration == attributes->buffers.generation() &&
           cache.statesStore == slotTag_.store() &&
           cache.statesGeneration == slotTag_.generation() &&
           cache.programId == program.programId() && cache.states[0] != nullptr &&
           !forceAttributeSetup;
}

std::optional<WebGLBindingStates::SteadyDraw>
WebGLBindingStates::setupSteady(BindingProgram& program, const BufferGeometry& geometry,
                                GeometryCache& cache) {
    if (!steadyCurrent(program, geometry, cache)) {
        return std::nullopt;
    }
    if (cache.states[0] != currentState) {
        // currentState has to follow the vertex array being bound; a later setup that found the
        // old pointer there would skip a bind it needs.
        currentState = cache.states[0];
        gl->bindVertexArray(cache.steadyVertexArray);
    }
    return SteadyDraw{cache.steadyIndexed ? &cache.indexRecord : nullptr, cache.steadyCount};
}

std::optional<WebGLBindingStates::SteadyDraw>
WebGLBindingStates::steadyDraw(const BindingProgram& program, const BufferGeometry& geometry,
                               GeometryCache& cache) const {
    if (!steadyCurrent(program, geometry, cache) || cache.states[0] != currentState) {
        return std::nullopt;
    }
    return SteadyDraw{cache.steadyIndexed ? &cache.indexRecord : nullptr, cache.steadyCount};
}

void WebGLBindingStates::rememberSteady(GeometryCache& cache, uint64_t stamp,
                                        uint64_t buffersGeneration, const BufferRecord* indexRecord,
                                        int64_t count) const {
    // Cleared before the checks, so that returning early leaves no steady part from an earlier
    // setup in force.
    cache.steadyStamp = 0;
    // The state must be the one setup just prepared, and an index record the cache's own copy
    // (an index with an upload callback or an interleaved one is looked up every time).
    if (cache.statesStore != slotTag_.store() || cache.statesGeneration != slotTag_.generation() ||
        cache.states[0] != currentState || !currentState->object ||
        (indexRecord != nullptr && indexRecord != &cache.indexRecord)) {
        return;
    }
    // The caller's earlier readings are stored rather than fresh ones. If an upload callback moved
    // the stamp from 7 to 8 during setup, 7 is kept, the next comparison fails and that draw goes
    // through setup again.
    cache.steadyStamp = stamp;
    cache.steadyVertexArray = *currentState->object;
    cache.steadyBuffersGeneration = buffersGeneration;
    cache.steadyIndexed = indexRecord != nullptr;
    cache.steadyCount = count;
}

// Tries the caller's cache first, then the geometry's renderer slot when there is no cache, then
// the tables by geometry id and program id. A missing state is created on first use, so a
// wireframe vertex array exists only once a wireframe draw has asked for it.
WebGLBindingStates::BindingState&
WebGLBindingStates::getBindingState(const BufferGeometry& geometry, BindingProgram& program,
                                    const Material& material, GeometryCache* cache) {
    const int64_t programId = program.programId();
    const size_t wireframe = material.wireframe ? 1 : 0;
    // The caller's cache leads straight to the state while no state has been released since.
    const bool cacheCurrent = cache != nullptr && cache->statesStore == slotTag_.store() &&
                              cache->statesGeneration == slotTag_.generation() &&
                              cache->programId == programId;
    if (cacheCurrent && cache->states[wireframe] != nullptr) {
        return *cache->states[wireframe];
    }
    // Else the geometry's renderer slot keeps the states of the program it was last drawn with.
    auto* states = cache != nullptr ? nullptr
                                    : static_cast<ProgramStates::value_type*>(
                                              geometry.rendererSlots.find(slotTag_));
    if (states == nullptr || states->first != programId) {
        // try_emplace keeps an existing entry. Elements of an unordered_map stay at their address
        // when the table grows, so the slot may hold a pointer to this one until it is erased.
        states = &*bindingStates[geometry.id].try_emplace(programId).first;
        if (cache == nullptr) {
            geometry.rendererSlots.remember(slotTag_, states);
        }
    }
    std::unique_ptr<BindingState>& slot = states->second[wireframe];
    if (!slot) {
        slot = std::make_unique<BindingState>(createBindingState(gl->createVertexArray()));
    }
    if (cache != nullptr) {
        // A cache that is out of date loses both state pointers, not just the one being looked up.
        // If it held program 5 and program 7 is drawn without wireframe, states[1] would otherwise
        // still lead to program 5's wireframe state under program 7's id.
        if (!cacheCurrent) {
            cache->statesStore = slotTag_.store();
            cache->statesGeneration = slotTag_.generation();
            cache->programId = programId;
            cache->states = {};
            // The steady part was the states' of the program before.
            cache->steadyStamp = 0;
        }
        cache->states[wireframe] = slot.get();
    }
    return *slot;
}

// The zeroed arrays match a new vertex array, in which every location is disabled and has divisor
// 0. With a limit of 16 each holds 16 entries; a negative limit gives empty arrays instead of a
// huge size.
WebGLBindingStates::BindingState
WebGLBindingStates::createBindingState(std::optional<uint32_t> vao) const {
    const size_t n = static_cast<size_t>(std::max(maxVertexAttributes, 0));
    BindingState state;
    state.newAttributes.assign(n, 0);
    state.enabledAttributes.assign(n, 0);
    state.attributeDivisors.assign(n, 0);
    state.object = vao;
    return state;
}

void WebGLBindingStates::bindVertexArrayObject(const BindingState& state) {
    // A state without an object binds nothing and leaves GL's binding as it was.
    if (!state.object) {
        kit::console::log(" WebGLBindingStates  bindVertexArrayObject VAO is null");
        return;
    }
    gl->bindVertexArray(*state.object);
}

bool WebGLBindingStates::needsUpdate(const BufferGeometry& geometry, BindingProgram& program,
                                     const std::shared_ptr<BufferAttribute>& index) const {
    // Nothing has been saved yet for this state, so there is nothing to compare with.
    if (!currentState->attributes) {
        return true;
    }
    const std::vector<CacheEntry>& cached = *currentState->attributes;
    size_t count = 0;
    for (const auto& [name, description] : program.getAttributes()) {
        if (description.location < 0) {
            continue;
        }
        // Entries are matched by position, so this loop must skip the same attributes as
        // saveCache. With locations 0, -1 and 1, the cache has two entries and the third attribute
        // is compared with entry 1.
        if (count >= cached.size()) {
            return true;
        }
        // The entry holds its attribute, so the same address is the same attribute, and with it
        // the same interleaved buffer (an attribute keeps the buffer it was made with).
        const CacheEntry& entry = cached[count];
        const std::shared_ptr<BufferAttribute>* attribute = attributeOf(geometry, name);
        if (entry.attribute.get() != (attribute ? attribute->get() : nullptr)) {
            return true;
        }
        ++count;
    }
    // A lower count means that the saved set had more attributes. The index is compared by
    // identity, so a new version of the same index does not count as a change here; updateIndex
    // deals with it.
    return count != cached.size() || currentState->index != index;
}

// Records what needsUpdate will compare at the next draw, and keeps those attributes and their
// interleaved buffers alive meanwhile. An attribute missing from the geometry still gets an empty
// entry, which keeps the positions in step and matches as long as it stays missing.
void WebGLBindingStates::saveCache(const BufferGeometry& geometry, BindingProgram& program,
                                   const std::shared_ptr<BufferAttribute>& index) {
    std::vector<CacheEntry> cache;
    for (const auto& [name, description] : program.getAttributes()) {
        if (description.location < 0) {
            continue;
        }
        CacheEntry entry;
        if (const std::shared_ptr<BufferAttribute>* attribute = attributeOf(geometry, name)) {
            entry.attribute = *attribute;
            entry.data = (*attribute)->data();
        }
        cache.push_back(std::move(entry));
    }
    currentState->attributes = std::move(cache);
    currentState->index = index;
}

// Works in three steps that depend on their order: clear the marks, mark and point each location
// that has a buffer, then disable the enabled locations left without a mark.
void WebGLBindingStates::setupVertexAttributes(const Material& material, BindingProgram& program,
                                               const BufferGeometry& geometry) {
    initAttributes();
    for (const auto& [name, description] : program.getAttributes()) {
        const int location = description.location;
        if (location < 0) {
            continue;
        }
        if (const std::shared_ptr<BufferAttribute>* found = attributeOf(geometry, name)) {
            const BufferAttribute& attribute = **found;
            // This lookup does not upload, so an attribute must have been given its buffer before
            // the draw. One without a record is logged and skipped, and its location ends up
            // disabled.
            const BufferRecord* record = attributes->get(*found);
            if (record == nullptr) {
                kit::console::log("WebGLBindingState setupVertexAttributes name: " + name +
                                  " attribute == null ");
                continue;
            }
            // An attribute wider than one location is split evenly. A 4x4 matrix has 16 items over
            // 4 locations, so each takes 4; with 4-byte elements the stride is 64 and the offsets
            // are 0, 16, 32 and 48.
            const int locationSize = std::max(description.locationSize, 1);
            const int size = static_cast<int>(attribute.itemSize);
            const int perLocation = size / locationSize;
            const int bytes = record->bytesPerElement;
            for (int i = 0; i < locationSize; ++i) {
                enableAttributeAndDivisor(location + i);
            }
            // GL ties a location to the buffer bound at the moment of the pointer call, so this
            // bind has to come first.
            gl->bindBuffer(C::ARRAY_BUFFER, record->buffer);
            for (int i = 0; i < locationSize; ++i) {
                int stride = 0;
                int64_t offset = 0;
                if (const std::shared_ptr<InterleavedBuffer> data = attribute.data()) {
                    const auto& interleaved =
                            static_cast<const InterleavedBufferAttribute&>(attribute);
                    // Stride and offset are kept in elements and turned into bytes here. A stride
                    // of 8 and an offset of 3 with 4-byte elements give 32 and 12.
                    stride = static_cast<int>(data->stride) * bytes;
                    offset = (interleaved.offset + static_cast<int64_t>(perLocation) * i) * bytes;
                } else {
                    stride = size * bytes;
                    offset = static_cast<int64_t>(perLocation) * i * bytes;
                }
                vertexAttribPointer(location + i, perLocation, record->type, attribute.normalized,
                                    stride, offset);
            }
            continue;
        }
        if (!material.attributeDefaults) {
            continue;
        }
        const kit::Value* value = material.attributeDefaults->find(name);
        if (value == nullptr || !value->isList()) {
            continue;
        }
        // The location stays unmarked: its array ends up disabled and the constant applies.
        const zgl::GlFloats values(*value);
        const auto where = static_cast<uint32_t>(location);
        // The list's length selects the call. A single value, or five and more, sets only the
        // first component, and an empty list sets nothing.
        switch (values.size()) {
            case 2:
                gl->vertexAttrib2fv(where, values);
                break;
            case 3:
                gl->vertexAttrib3fv(where, values);
                break;
            case 4:
                gl->vertexAttrib4fv(where, values);
                break;
            default:
                if (values.size() >= 1) {
                    gl->vertexAttrib1fv(where, values);
                }
                break;
        }
    }
    disableUnusedAttributes();
}

// Clears only the marks of this pass; enabledAttributes mirrors what is switched on in the vertex
// array and must survive it.
void WebGLBindingStates::initAttributes() {
    std::fill(currentState->newAttributes.begin(), currentState->newAttributes.end(), 0);
}

void WebGLBindingStates::enableAttributeAndDivisor(int location) {
    const auto at = static_cast<size_t>(location);
    // Locations beyond the GL limit are ignored, which keeps the indexing below within the arrays.
    if (location < 0 || at >= currentState->newAttributes.size()) {
        return;
    }
    currentState->newAttributes[at] = 1;
    // The mirror saves a GL call when the array is already on.
    if (currentState->enabledAttributes[at] == 0) {
        gl->enableVertexAttribArray(static_cast<uint32_t>(location));
        currentState->enabledAttributes[at] = 1;
    }
    if (currentState->attributeDivisors[at] != 0) {
        gl->vertexAttribDivisor(static_cast<uint32_t>(location), 0);
        currentState->attributeDivisors[at] = 0;
    }
}

void WebGLBindingStates::disableUnusedAttributes() {
    for (size_t i = 0; i < currentState->enabledAttributes.size(); ++i) {
        // The two differ only where an array is on but was not marked, since marking also enables.
        // With enabled 1,1,0 and marks 1,0,0, only location 1 is switched off.
        if (currentState->enabledAttributes[i] != currentState->newAttributes[i]) {
            gl->disableVertexAttribArray(static_cast<uint32_t>(i));
            currentState->enabledAttributes[i] = 0;
        }
    }
}

// INT and UNSIGNED_INT data reaches the shader as integers, and `normalized` plays no part there.
// Other types, shorter integers included, take the floating-point call.
void WebGLBindingStates::vertexAttribPointer(int location, int size, int type, bool normalized,
                                             int stride, int64_t offset) {
    const auto where = static_cast<uint32_t>(location);
    if (type == C::INT || type == C::UNSIGNED_INT) {
        gl->vertexAttribIPointer(where, size, static_cast<uint32_t>(type), stride, offset);
    } else {
        gl->vertexAttribPointer(where, size, static_cast<uint32_t>(type), normalized, stride,
                                offset);
    }
}

void WebGLBindingStates::reset() {
    resetDefaultState();
    // The states keep their saved attributes over a reset, so the comparison alone could find
    // nothing to do. This flag makes the next setup point the locations again and keeps steady
    // draws off until then.
    forceAttributeSetup = true;
    if (currentState != &defaultState) {
        currentState = &defaultState;
        bindVertexArrayObject(defaultState);
    }
}

void WebGLBindingStates::resetDefaultState() {
    // The default state keeps no geometry, program or cache of its own.
    defaultState.attributes.reset();
    defaultState.index.reset();
}

void WebGLBindingStates::releaseStatesOfGeometry(const BufferGeometry& geometry) {
    releaseStatesOfGeometry(geometry.id);
}

// An unknown id changes nothing and leaves the caches valid. Otherwise the vertex arrays are
// deleted while the states still hold their names, and the tag is invalidated because slots and
// caches may point into the erased table.
void WebGLBindingStates::releaseStatesOfGeometry(int64_t geometryId) {
    auto found = bindingStates.find(geometryId);
    if (found == bindingStates.end()) {
        return;
    }
    for (auto& [programId, states] : found->second) {
        deleteStates(states);
    }
    bindingStates.erase(found);
    slotTag_.invalidate();
}

void WebGLBindingStates::deleteStates(std::array<std::unique_ptr<BindingState>, 2>& states) {
    for (std::unique_ptr<BindingState>& state : states) {
        if (!state) {
            continue;
        }
        // currentState is a plain pointer and the caller erases these states next, so it is moved
        // to the default state before it can dangle.
        if (state.get() == currentState) {
            currentState = &defaultState;
        }
        if (state->object) {
            gl->deleteVertexArray(*state->object);
        }
    }
}

void WebGLBindingStates::releaseStatesOfProgram(int64_t programId) {
    for (auto& [geometryId, programStates] : bindingStates) {
        auto found = programStates.find(programId);
        if (found == programStates.end()) {
            continue;
        }
        deleteStates(found->second);
        // Erases from the inner table only, so the loop over geometries stays valid. A geometry's
        // table may be left empty; it goes when the geometry is released.
        programStates.erase(found);
        slotTag_.invalidate();
    }
}

} // namespace lib3d
