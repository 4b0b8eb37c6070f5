#pragma once
// PropertyBinding: one track name resolved to one property of one node (or of the node's material)
// under a root, and the copying of that property's values to and from a flat buffer of numbers.
//
// A track name is a path: an optional node name (dots allowed), an optional object ("material",
// "bones", ...) with an optional index in brackets, and a property with an optional index:
// Hips.quaternion, Mesh.material.opacity, Face.morphTargetInfluences[smile]. The binding parses the
// path and finds the node at construction; the first getValue or setValue binds it: it resolves the
// property once and installs a getter and a setter that move the values and mark the target changed
// (a node's world matrix, or a material's version). A property that cannot be resolved prints one
// line and leaves the binding unavailable for good: it then never touches the property again.
//
// Ownership: the binding refers to its root, node and target without owning them (a mixer kept in
// its root's `extra` must not keep the root alive); it keeps the resolved value object (a vector,
// quaternion, colour or list) alive, so writes after the node is gone land harmlessly. Moves are
// bounded by the buffer the caller hands over: a property mixer hands over its own region, so a
// list property longer or shorter than the track's values moves only what both hold.
#include "kit/Value.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lib3d {

class Object3D;
class Material;

namespace math {
struct Vector3;
class Quaternion;
struct Color;
} // namespace math

// The parts of a track name; a part that the name lacks is none. Indexes stay texts.
struct ParsedPath {
    std::optional<std::string> nodeName;
    std::optional<std::string> objectName;
    std::optional<std::string> objectIndex;
    std::optional<std::string> propertyName;
    std::optional<std::string> propertyIndex;
};

class PropertyBinding : public kit::Object {
public:
    // What kind of property is bound.
    enum BindingType : int { Direct = 0, EntireArray = 1, ArrayElement = 2, HasFromToArray = 3 };
    // What a write marks.
    enum Versioning : int { None = 0, NeedsUpdate = 1, MatrixWorldNeedsUpdate = 2 };
    // A getter or setter: moves values between the property and buffer[offset ..].
    using Accessor = void (PropertyBinding::*)(std::span<double> buffer, size_t offset);

private:
    // What a per-frame write reads comes first, so that it shares the object's first cache lines.
    Accessor getValue_ = &PropertyBinding::getValue_unbound;
    Accessor setValue_ = &PropertyBinding::setValue_unbound;
    math::Quaternion* quaternion_ = nullptr;
    math::Vector3* vector_ = nullptr;
    Object3D* targetNode_ = nullptr;
    Material* targetMaterial_ = nullptr;
    // The target node's matrixWorldNeedsUpdate, taken while the node was alive; only prefetched.
    const bool* changeFlag_ = nullptr;
    std::weak_ptr<void> targetAlive_;
    std::vector<double>* list_ = nullptr;
    math::Color* color_ = nullptr;
    kit::List* dynamicList_ = nullptr;
    size_t element_ = 0;
    // How a "Direct" value converts back from a number.
    enum class DirectKind { Bool, Int, Real, Other } directKind_ = DirectKind::Real;
    std::optional<int> bindingType_;
    std::optional<int> versioning_;
    kit::Value targetOther_;

public:
    // Parses the path (FormatError when it does not parse) and finds its node under root (root when
    // no node matches).
    PropertyBinding(const std::shared_ptr<Object3D>& root, std::string_view path);

    ParsedPath parsedPath;
    std::weak_ptr<Object3D> node;
    std::weak_ptr<Object3D> rootNode;
    // Set by bind for a "Direct" binding.
    std::string propertyName;
    // The value object of the other binding types.
    kit::Value resolvedProperty;
    // The element key of an "ArrayElement" binding.
    std::string propertyIndex;

    // The code tables, the same for every binding.
    static const std::map<std::string, int>& bindingTypeCodes();
    static const std::map<std::string, int>& versioningCodes();

    // The installed getter and setter. Before the first bind, each binds and then performs the
    // request.
    void getValue(std::span<double> buffer, size_t offset) { (this->*getValue_)(buffer, offset); }
    void setValue(std::span<double> buffer, size_t offset) { (this->*setValue_)(buffer, offset); }
    // Hints the memory of the bound value and of the target's change flag to the cache, ahead of
    // a write (the mixer's frame walks many bindings whose targets are spread over the heap). Reads
    // nothing, so a target that is gone is harmless.
    void prefetchTarget() const {
        __builtin_prefetch(quaternion_ ? static_cast<const void*>(quaternion_)
                                       : static_cast<const void*>(vector_),
                           1);
        __builtin_prefetch(changeFlag_, 1);
    }
    // Resolves the target and property from the node found at construction and installs the getter
    // and setter. A property name that the node or material does not know at all throws (their
    // getProperty's ArgumentError).
    void bind();

    // The target as a value (a node, a material, or what an object name gave); none before bind or
    // once the target is gone.
    kit::Value targetObject() const;
    // The binding type and versioning chosen by the last successful bind; none otherwise.
    std::optional<int> bindingType() const { return bindingType_; }
    std::optional<int> versioning() const { return versioning_; }

    // Code 0 to 3 gives its getter; any other throws
    // "PropertyBinding.getterByBindingType idx: <code> is not support ".
    Accessor getterByBindingType(int bindingType) const;
    // The setter of the table, or null for a pair of codes outside it.
    Accessor setterByBindingTypeAndVersioning(int bindingType, int versioning) const;

    // The parsed path of a track name; FormatError "PropertyBinding: Cannot parse trackName:
    // <name>" when it does not match.
    static ParsedPath parseTrackName(std::string_view trackName);
    // Whitespace (Unicode whitespace, read as UTF-8) becomes "_"; "[", "]", ".", ":", "/" go.
    static std::string sanitizeNodeName(std::string_view name);
    // The node of that name or uuid under root, root included: root for an empty name or "."; a
    // bone of the root's skeleton before any descendant; then the first match of a depth-first
    // pre-order walk. Null when none matches.
    static std::shared_ptr<Object3D> findNode(const std::shared_ptr<Object3D>& root,
                                              std::string_view nodeName);
    static std::shared_ptr<Object3D>
    searchNodeSubtree(const std::vector<std::shared_ptr<Object3D>>& children,
                      std::string_view nodeName);

    // The getters and setters that bind installs, by binding type and versioning.
    void getValue_unbound(std::span<double> buffer, size_t offset);
    void setValue_unbound(std::span<double> buffer, size_t offset);
    void _getValue_unavailable(std::span<double>, size_t) {}
    void _setValue_unavailable(std::span<double>, size_t) {}
    void getValue_direct(std::span<double> buffer, size_t offset);
    void getValue_array(std::span<double> buffer, size_t offset);
    void getValue_arrayElement(std::span<double> buffer, size_t offset);
    void getValue_toArray(std::span<double> buffer, size_t offset);
    void setValue_direct(std::span<double> buffer, size_t offset);
    void setValue_array(std::span<double> buffer, size_t offset);
    void setValue_arrayElement(std::span<double> buffer, size_t offset);
    void setValue_fromArray(std::span<double> buffer, size_t offset);
    // The setters that also mark the target: a material's version, or a node's world matrix.
    static const Accessor setValue_direct_setNeedsUpdate;
    static const Accessor setValue_direct_setMatrixWorldNeedsUpdate;
    static const Accessor setValue_array_setNeedsUpdate;
    static const Accessor setValue_array_setMatrixWorldNeedsUpdate;
    static const Accessor setValue_arrayElement_setNeedsUpdate;
    static const Accessor setValue_arrayElement_setMatrixWorldNeedsUpdate;
    static const Accessor setValue_fromArray_setNeedsUpdate;
    static const Accessor setValue_fromArray_setMatrixWorldNeedsUpdate;

    // A binding of one path on every object of an object group. This library has no object group
    // type, so the group is the small interface below; the mixer never makes one.
    class Composite {
    public:
        class TargetGroup {
        public:
            virtual ~TargetGroup() = default;
            // The group's bindings of the path, one per object, made on first subscription.
            virtual std::vector<std::shared_ptr<PropertyBinding>>&
            subscribe_(std::string_view path, const ParsedPath& parsedPath) = 0;
            // The number of objects at the front of the binding list that are cached, not live.
            virtual size_t nCachedObjects_() const = 0;
        };

        // Parses the path (FormatError when it does not parse) and subscribes it on the group.
        Composite(TargetGroup& group, std::string_view path);
        // Writes every live object's property.
        void setValue(std::span<double> buffer, size_t offset);

    private:
        TargetGroup* _targetGroup;
        std::vector<std::shared_ptr<PropertyBinding>>* _bindings;
    };

private:
    // Marks the target after a write, as the versioning says.
    void markNeedsUpdate();
    void markMatrixWorldNeedsUpdate();
    template <Accessor Set, void (PropertyBinding::*Mark)()>
    void setValueAndMark(std::span<double> buffer, size_t offset) {
        (this->*Set)(buffer, offset);
        (this->*Mark)();
    }
    // Installs the unavailable pair after printing `message` and the binding's text form.
    void unavailable(const std::string& message);
};

} // namespace lib3d
