#pragma once
// WebGLUniforms: the uniform tree of one linked program. Reflection asks GL for the active
// uniforms, parses each name into a path ("directionalLights[0].direction") and builds a tree that
// mirrors the program: plain uniforms and uniform arrays as leaves, structures and arrays of
// structures as inner nodes. Each leaf carries its location, a cache of what it last uploaded and a
// setter chosen by its GL type (WebGLUniformSetters.h). Values go in three ways: one top-level
// uniform by name, a whole uniforms map filtered to what the program uses (seqWithValue once,
// upload per draw), and optional per-object values. The tree belongs to its program; the root owns
// the nodes, which lists made by seqWithValue share.
#include "gl/openGL/GlContext.h"
#include "lib3d/materials/Uniform.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace lib3d {

class Object3D;
class WebGLTextures;

// A path part: a name, or an integer when the part was an array index.
using UniformId = std::variant<std::string, int64_t>;
std::string uniformIdText(const UniformId& id);

// What a leaf last uploaded, one entry per component (entry 0 for a number, a boolean or a texture
// unit). Booleans and numbers stay apart (true never equals 1), numbers compare by value (1 equals
// 1.0) and NaN equals nothing, so a NaN is uploaded every time.
class UniformCache {
public:
    size_t size() const { return floatsHeld_ ? floatCount_ : entries_.size(); }
    bool holds(size_t index, double number) const {
        if (floatsHeld_) {
            return index < floatCount_ && static_cast<double>(floats_[index]) == number;
        }
        return index < entries_.size() && !entries_[index].isBool &&
               entries_[index].number == number;
    }
    bool holdsBool(size_t index, bool flag) const {
        return !floatsHeld_ && index < entries_.size() && entries_[index].isBool &&
               entries_[index].number == (flag ? 1.0 : 0.0);
    }
    // Whether the cache is exactly `values`, numbers all, compared as holds() compares.
    template <class E>
    bool holdsAll(std::span<const E> values) const {
        if (floatsHeld_) {
            if (floatCount_ != values.size()) {
                return false;
            }
            // Floats widen exactly, so comparing them as they are gives the same answer.
            const float* held = floats_.data();
            for (size_t i = values.size(); i-- > 0;) {
                if (!(held[i] == values[i])) {
                    return false;
                }
            }
            return true;
        }
        if (entries_.size() != values.size()) {
            return false;
        }
        // From the end: the matrices of two objects differ mostly in their translations, last.
        const Entry* entry = entries_.data();
        for (size_t i = values.size(); i-- > 0;) {
            if (entry[i].isBool || !(entry[i].number == static_cast<double>(values[i]))) {
                return false;
            }
        }
        return true;
    }
    // set() of each value at its index.
    template <class E>
    void setAll(std::span<const E> values) {
        if constexpr (std::is_same_v<E, float>) {
            // Float arrays of a matrix's size at most that cover the whole cache (a matrix,
            // uploaded per draw) are kept as they come: a copy instead of a widening per element.
            const size_t n = values.size();
            if (n <= kFloats && (floatsHeld_ ? floatCount_ == n : entries_.size() <= n)) {
                if (n == kFloats) {
                    std::memcpy(floats_.data(), values.data(), sizeof(floats_));
                } else {
                    std::copy(values.begin(), values.end(), floats_.begin());
                }
                floatCount_ = static_cast<uint8_t>(n);
                floatsHeld_ = true;
                return;
            }
        }
        widen();
        if (entries_.size() < values.size()) {
            entries_.resize(values.size());
        }
        Entry* entry = entries_.data();
        for (size_t i = 0; i < values.size(); ++i) {
            entry[i] = {static_cast<double>(values[i]), false};
        }
    }
    // Entries past the end are added (as number 0 up to the index).
    void set(size_t index, double number) { slot(index) = {number, false}; }
    void setBool(size_t index, bool flag) { slot(index) = {flag ? 1.0 : 0.0, true}; }

private:
    struct Entry {
        double number = 0;
        bool isBool = false;
    };
    Entry& slot(size_t index) {
        widen();
        if (index >= entries_.size()) {
            entries_.resize(index + 1);
        }
        return entries_[index];
    }
    // Back to entries, when floats held the cache.
    void widen() {
        if (!floatsHeld_) {
            return;
        }
        entries_.assign(floatCount_, Entry{});
        for (size_t i = 0; i < floatCount_; ++i) {
            entries_[i].number = floats_[i];
        }
        floatsHeld_ = false;
    }
    static constexpr size_t kFloats = 16;
    std::vector<Entry> entries_;
    // The cache's values while floatsHeld_ (entries_ then means nothing): the first floatCount_.
    std::array<float, kFloats> floats_{};
    uint8_t floatCount_ = 0;
    bool floatsHeld_ = false;
};

// The base of every node of the tree.
class WebGLUniformsHelper {
public:
    explicit WebGLUniformsHelper(UniformId id) : id(std::move(id)) {}
    virtual ~WebGLUniformsHelper() = default;
    WebGLUniformsHelper(const WebGLUniformsHelper&) = delete;
    WebGLUniformsHelper& operator=(const WebGLUniformsHelper&) = delete;

    // Uploads `value` through this node; `textures` is needed by samplers only.
    virtual void setValue(zgl::GlContext& gl, const kit::Value& value, WebGLTextures* textures) = 0;

    UniformId id;
    UniformCache cache;
    int32_t location = 0;
    // The array length, for array leaves only.
    std::optional<int32_t> size;
};

using UniformSeq = std::vector<std::shared_ptr<WebGLUniformsHelper>>;
// A node of a program's uniforms with the record of a material's map that feeds it, paired once
// when the program is chosen so that a draw need not find the record by name. The record is the
// map's (null where the map holds none), alive while the map holds it.
struct BoundUniform {
    std::shared_ptr<WebGLUniformsHelper> node;
    Uniform* record = nullptr;
};
using BoundUniforms = std::vector<BoundUniform>;

// Records of a material's uniforms map found by name, remembered by the address of the name asked
// with (a literal): later draws of the material find each again without hashing, mostly at the
// place the last draw's order puts it. Cleared whenever the map's entries change. The first
// entries are kept in place, in the material's renderer record: with a material per mesh, a draw
// that read them from a block of their own waited for one more cache line.
class UniformRecordMemo {
public:
    using Entry = std::pair<const char*, Uniform*>;

    size_t size() const { return count_; }
    const Entry& operator[](size_t i) const {
        return i < kInline ? inline_[i] : more_[i - kInline];
    }
    void emplace_back(const char* name, Uniform* record) {
        if (count_ < kInline) {
            inline_[count_] = {name, record};
        } else {
            more_.emplace_back(name, record);
        }
        ++count_;
    }
    void clear() {
        count_ = 0;
        more_.clear();
    }
    // The entries kept in place: what a renderer can read ahead of a draw without another fetch.
    std::span<const Entry> inPlace() const { return {inline_.data(), std::min(count_, kInline)}; }

private:
    // What the simpler kinds ask for (opacity, colour, fog and a few maps) fits in place.
    static constexpr size_t kInline = 6;
    size_t count_ = 0;
    std::array<Entry, kInline> inline_{};
    std::vector<Entry> more_;
};

// A material's uniforms map as the refresh steps write it, with its record memo when it has one
// (a map alone is looked up by name each time).
class UniformRecords {
public:
    UniformRecords(Uniforms& map, UniformRecordMemo* memo = nullptr) : map_(map), memo_(memo) {}
    // The record under `name` (a string of static storage), or null when the map holds none.
    Uniform* find(const char* name) {
        if (memo_) {
            const size_t count = memo_->size();
            for (size_t k = 0; k < count; ++k) {
                const size_t i = next_ + k < count ? next_ + k : next_ + k - count;
                if ((*memo_)[i].first == name) {
                    next_ = i + 1;
                    return (*memo_)[i].second;
                }
            }
        }
        const std::shared_ptr<Uniform>* found = map_.find(name);
        Uniform* record = found ? found->get() : nullptr;
        if (memo_ && record) {
            memo_->emplace_back(name, record);
            next_ = memo_->size();
        }
        return record;
    }

private:
    Uniforms& map_;
    UniformRecordMemo* memo_;
    size_t next_ = 0; // where the next name asked for is expected
};

// A container of nodes: the root and the structure nodes. `seq` in the order first met, `map` by
// id.
class WebGLUniform {
public:
    virtual ~WebGLUniform() = default;

    // Appends the node and enters it under its id.
    void addUniform(std::shared_ptr<WebGLUniformsHelper> node);
    // The node with this id, or null.
    WebGLUniformsHelper* find(const UniformId& id) const;

    UniformSeq seq;
    std::map<UniformId, std::shared_ptr<WebGLUniformsHelper>> map;
};

// Uploads a value of one leaf's kind; bound to the leaf at construction.
using UniformSetter = void (*)(WebGLUniformsHelper& uniform, zgl::GlContext& gl,
                               const kit::Value& value, WebGLTextures* textures);

// A leaf: the active uniform GL reported and the setter chosen by its type.
class LeafUniform : public WebGLUniformsHelper {
public:
    void setValue(zgl::GlContext& gl, const kit::Value& value, WebGLTextures* textures) override {
        setter_(*this, gl, value, textures);
    }
    // Whether values go through `setter`: a caller that knows the kind may then skip the value.
    bool uses(UniformSetter setter) const { return setter_ == setter; }

    zgl::ActiveInfo activeInfo;

protected:
    LeafUniform(UniformId id, zgl::ActiveInfo activeInfo, int32_t location);

    UniformSetter setter_ = nullptr;
};

// One non-array uniform, or one member of a structure.
class SingleUniform final : public LeafUniform {
public:
    // kit::StateError "getSingularSetter id: ..." for a GL type without a setter.
    SingleUniform(UniformId id, zgl::ActiveInfo activeInfo, int32_t location);
};

// An array of plain values (an active name that ends in "[0]").
class PureArrayUniform final : public LeafUniform {
public:
    // kit::StateError for a GL type without an array setter.
    PureArrayUniform(UniformId id, zgl::ActiveInfo activeInfo, int32_t location);
};

// A structure, an array of structures, or one element of such an array. Its value gives each child
// its own: a string-keyed map or a structure record (UniformStruct) by member name, a list (shared
// or not) by the children's integer ids.
class StructuredUniform final : public WebGLUniformsHelper, public WebGLUniform {
public:
    explicit StructuredUniform(UniformId id) : WebGLUniformsHelper(std::move(id)) {}
    // kit::TypeError for a value of another kind or a child id the value cannot be indexed by;
    // kit::RangeError for a list shorter than the program's array.
    void setValue(zgl::GlContext& gl, const kit::Value& value, WebGLTextures* textures) override;
};

class WebGLUniforms : public WebGLUniform {
public:
    // Reflects the linked GL program `program`.
    WebGLUniforms(std::shared_ptr<zgl::GlContext> gl, uint32_t program);

    // Uploads `value` to the top-level uniform `name`; nothing when the program has none.
    void setValue(zgl::GlContext& gl, std::string_view name, const kit::Value& value,
                  WebGLTextures* textures = nullptr);
    // Uploads the object's matrix of that name ("bindMatrix") when it has one.
    void setOptional(zgl::GlContext& gl, Object3D& object, const std::string& name);

    // Uploads each node's record of `values` in `seq` order; a record whose needsUpdate is false
    // is skipped (its flag stays). kit::StateError when a node has no record: callers pass the
    // seqWithValue of the same map.
    static void upload(zgl::GlContext& gl, const UniformSeq& seq, const Uniforms& values,
                       WebGLTextures* textures);
    // The nodes of `seq`, in its order, whose id names a record of `values`.
    static UniformSeq seqWithValue(const UniformSeq& seq, const Uniforms& values);
    // seqWithValue with each node's record: pair again whenever the map's entries change.
    static BoundUniforms bind(const UniformSeq& seq, const Uniforms& values);
    // upload of a bound list, as it would go with its map.
    static void upload(zgl::GlContext& gl, const BoundUniforms& list, WebGLTextures* textures);

    std::shared_ptr<zgl::GlContext> gl;
    uint32_t program = 0;
};

// One reflection step: enters the active uniform under `container`, making the structure nodes on
// its path; a name without a further path part before its leaf is dropped.
void parseUniform(const zgl::ActiveInfo& activeInfo, int32_t location, WebGLUniform& container);

} // namespace lib3d
