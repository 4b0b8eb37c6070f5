/*
 * Connects a track name to a live property and copies numbers between that property and a caller's
 * buffer. parseTrackName splits the name, the constructor looks up the node, and bind() resolves
 * the property, keeps pointers to it and selects one getter and one setter by the kind of value
 * and target. Later transfers use the selected pair without resolving the path again. The target
 * node or material is tracked weakly, so accessors that go through its raw pointer first test that
 * it is alive. Composite repeats a write over the bindings of a group.
 */
#include "lib3d/animation/PropertyBinding.h"

#include "kit/Checked.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/animation/detail/TrackNameMatcher.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/Material.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"

#include <charconv>
#include <cmath>

namespace lib3d {

namespace {

// Appended directly to the log messages, which is why those messages end in a space.
const char* const kBindingText = "Instance of 'PropertyBinding'";

// The object names that may end a node name after a dot.
bool isSupportedObjectName(std::string_view name) {
    return name == "material" || name == "materials" || name == "bones";
}

// The byte length of the whitespace character at s[i] (UTF-8), or 0. Whitespace is what the
// pattern "\s" matches: tab, line feed, vertical tab, form feed, carriage return, space, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
size_t whitespaceLength(std::string_view s, size_t i) {
    // Reads past the end give 0, which matches no byte tested below, so a sequence cut off at the
    // end of the text is not taken for whitespace.
    const auto at = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
    const unsigned c = at(i);
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        return 1;
    }
    if (c == 0xC2 && at(i + 1) == 0xA0) {
        return 2;
    }
    // The three-byte forms. U+2003, for example, is E2 80 83 and falls in the 80 to 8A range of
    // the second line.
    const unsigned c1 = at(i + 1);
    const unsigned c2 = at(i + 2);
    if ((c == 0xE1 && c1 == 0x9A && c2 == 0x80) ||
        (c == 0xE2 && c1 == 0x80 &&
         ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) ||
        (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) || (c == 0xE3 && c1 == 0x80 && c2 == 0x80) ||
        (c == 0xEF && c1 == 0xBB && c2 == 0xBF)) {
        return 3;
    }
    return 0;
}

// A whole decimal index text ("2"), or none.
std::optional<size_t> indexOf(std::string_view text) {
    size_t index = 0;
    // An unsigned target makes from_chars refuse a sign, and it skips no leading space. Comparing
    // end with the end of the text rejects trailing characters: "2x" parses as 2 but stops one
    // character early. A number too large for size_t comes back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return index;
}

// The element at an index text of a dynamic list, or none.
kit::Value elementOf(const kit::Value& value, std::string_view indexText) {
    // An index that is malformed or past the end gives an absent value, which the caller reports,
    // rather than an exception.
    const auto index = indexOf(indexText);
    if (value.isList() && index && *index < value.asList().size()) {
        return value.asList()[*index];
    }
    return {};
}

// A property read as a number: flags as 0 and 1; other values as none.
std::optional<double> numberOf(const kit::Value& value) {
    if (value.isNumber()) {
        return value.asDouble();
    }
    if (value.isBool()) {
        return value.asBool() ? 1.0 : 0.0;
    }
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Paths and nodes

ParsedPath PropertyBinding::parseTrackName(std::string_view trackName) {
    const auto groups = lib3d::detail::matchTrackName(trackName);
    if (!groups) {
        throw kit::FormatError("PropertyBinding: Cannot parse trackName: " +
                               std::string(trackName));
    }
    // A group that took no part in the match stays nullopt, so later code can tell a missing part
    // from an empty one.
    const auto text = [&](int i) -> std::optional<std::string> {
        if (const auto& g = groups->group[static_cast<size_t>(i)]) {
            return std::string(*g);
        }
        return std::nullopt;
    };
    ParsedPath path{text(2), text(3), text(4), text(5), text(6)};
    if (path.nodeName) {
        const std::string& nodeName = *path.nodeName;
        // The last dot decides. A node name "Arm.bones" becomes node "Arm" with object "bones",
        // while "Arm.L" stays whole, because "L" is not one of the supported object names and may
        // simply belong to the node's name.
        if (const size_t dot = nodeName.rfind('.'); dot != std::string::npos) {
            const std::string objectName = nodeName.substr(dot + 1);
            if (isSupportedObjectName(objectName)) {
                path.nodeName = nodeName.substr(0, dot);
                path.objectName = objectName;
            }
        }
    }
    // The property name is the one part that must be present; bind() dereferences it without a
    // further test.
    if (!path.propertyName || path.propertyName->empty()) {
        throw kit::FormatError("PropertyBinding: can not parse propertyName from trackName: " +
                               std::string(trackName));
    }
    return path;
}

// Turns each whitespace character into one underscore and drops the characters that have a meaning
// in track names. "Left Arm.001" becomes "Left_Arm001", and two spaces become two underscores.
// Different names can therefore end up equal.
std::string PropertyBinding::sanitizeNodeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        // Whitespace is tested before single bytes are copied, since a multi-byte space must be
        // consumed whole. Other multi-byte characters pass through byte by byte: the dropped
        // characters are ASCII and cannot occur inside a UTF-8 sequence.
        if (const size_t n = whitespaceLength(name, i)) {
            out += '_';
            i += n;
            continue;
        }
        const char c = name[i++];
        if (c != '[' && c != ']' && c != '.' && c != ':' && c != '/') {
            out += c;
        }
    }
    return out;
}

// Tries the root itself, then the bones of the root's skeleton, then the descendants. An empty
// name or "." means the root, and a null root is returned as null.
std::shared_ptr<Object3D> PropertyBinding::findNode(const std::shared_ptr<Object3D>& root,
                                                    std::string_view nodeName) {
    if (!root || nodeName.empty() || nodeName == "." || nodeName == root->name ||
        nodeName == root->uuid) {
        return root;
    }
    // Bones go before the subtree, so a bone wins over a descendant of the same name and is found
    // even if it is not below the root.
    if (Skeleton* skeleton = SkinnedMesh::skeletonOf(*root)) {
        if (auto bone = skeleton->getBoneByName(std::string(nodeName))) {
            return bone;
        }
    }
    return searchNodeSubtree(root->children(), nodeName);
}

std::shared_ptr<Object3D>
PropertyBinding::searchNodeSubtree(const std::vector<std::shared_ptr<Object3D>>& children,
                                   std::string_view nodeName) {
    // Depth-first pre-order with an explicit stack: a deep hierarchy cannot exhaust the call stack.
    std::vector<const std::shared_ptr<Object3D>*> stack;
    // Pushed in reverse so that the first child is popped first. With children A and B, A and all
    // its descendants are visited before B, and the first match in that order is returned.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        stack.push_back(&*it);
    }
    while (!stack.empty()) {
        // The stack holds pointers to the elements of the children vectors, so this reference
        // outlives the pop. It relies on the hierarchy staying unchanged during the search.
        const std::shared_ptr<Object3D>& child = *stack.back();
        stack.pop_back();
        if (!child) {
            continue;
        }
        if (child->name == nodeName || child->uuid == nodeName) {
            return child;
        }
        const auto& grandChildren = child->children();
        for (auto it = grandChildren.rbegin(); it != grandChildren.rend(); ++it) {
            stack.push_back(&*it);
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction and binding

PropertyBinding::PropertyBinding(const std::shared_ptr<Object3D>& root, std::string_view path)
    : parsedPath(parseTrackName(path)) {
    // A name that finds nothing leaves the binding on the root. The node member is a weak
    // reference, so a binding does not keep its node alive, and bind() has to lock it first.
    auto found = findNode(root, parsedPath.nodeName.value_or(""));
    node = found ? found : root;
    rootNode = root;
}

const std::map<std::string, int>& PropertyBinding::bindingTypeCodes() {
    static const std::map<std::string, int> codes{{"Direct", Direct},
                                                  {"EntireArray", EntireArray},
                                                  {"ArrayElement", ArrayElement},
                                                  {"HasFromToArray", HasFromToArray}};
    return codes;
}

const std::map<std::string, int>& PropertyBinding::versioningCodes() {
    static const std::map<std::string, int> codes{
            {"None", None},
            {"NeedsUpdate", NeedsUpdate},
            {"MatrixWorldNeedsUpdate", MatrixWorldNeedsUpdate}};
    return codes;
}

// Gives the bound node or material as a value that owns it. The raw pointer is combined with the
// locked owner through the aliasing constructor of shared_ptr, so the result keeps the target
// alive for as long as the caller holds it. A target that is gone gives an absent value.
kit::Value PropertyBinding::targetObject() const {
    if (targetNode_ || targetMaterial_) {
        if (auto alive = targetAlive_.lock()) {
            if (targetNode_) {
                return kit::Value(std::shared_ptr<Object3D>(alive, targetNode_));
            }
            return kit::Value(std::shared_ptr<Material>(alive, targetMaterial_));
        }
        return {};
    }
    return targetOther_;
}

void PropertyBinding::unavailable(const std::string& message) {
    kit::console::log(message + kBindingText);
}

// Resolves the parsed path from left to right: node, optional sub-object, optional object index,
// property, optional property index. A step that fails returns at once, in most cases after a log
// message, and no exception is thrown for a path that does not fit the scene.
void PropertyBinding::bind() {
    const std::optional<std::string>& objectName = parsedPath.objectName;
    const std::string& name = *parsedPath.propertyName;
    const std::optional<std::string>& index = parsedPath.propertyIndex;

    // Everything is cleared before the first return, so a failed bind leaves the unavailable
    // accessors in place and no pointer from an earlier bind. bind() can thus be called again
    // after the scene has changed.
    getValue_ = &PropertyBinding::_getValue_unavailable;
    setValue_ = &PropertyBinding::_setValue_unavailable;
    bindingType_.reset();
    versioning_.reset();
    targetAlive_.reset();
    targetNode_ = nullptr;
    targetMaterial_ = nullptr;
    changeFlag_ = nullptr;
    targetOther_ = {};
    resolvedProperty = {};
    list_ = nullptr;
    dynamicList_ = nullptr;
    vector_ = nullptr;
    quaternion_ = nullptr;
    color_ = nullptr;

    // The lock keeps the node alive while the rest of the method works with it.
    std::shared_ptr<Object3D> start = node.lock();
    if (!start) {
        return; // the node is gone: nothing left to animate
    }

    // The target: the node, or the sub-object that the path names.
    kit::Value target(start);
    if (objectName) {
        if (*objectName == "materials") {
            if (start->material.isAbsent()) {
                unavailable("LIB3D.PropertyBinding: Can not bind to material as node does not "
                            "have a material. ");
            } else {
                // No material of this library holds a list of materials.
                unavailable("LIB3D.PropertyBinding: Can not bind to material.materials as "
                            "node.material does not have a materials array. ");
            }
            return;
        }
        // Set only if an object index matches a bone's name; it then takes precedence over reading
        // the index as a position.
        std::shared_ptr<Bone> namedBone;
        if (*objectName == "bones") {
            Skeleton* skeleton = SkinnedMesh::skeletonOf(*start);
            if (!skeleton) {
                unavailable("LIB3D.PropertyBinding: Can not bind to bones as node does not have a "
                            "skeleton. ");
                return;
            }
            // The skeleton's bones; an index names a bone (or gives its position).
            kit::List bones;
            for (size_t i = 0; i < skeleton->bones.size(); ++i) {
                // Stored under the base type, which is the type that target.get<Object3D>() asks
                // for further down.
                bones.emplace_back(std::shared_ptr<Object3D>(skeleton->bone(i)));
            }
            target = kit::Value(std::move(bones));
            // With the index "2", a bone named "2" is preferred; if there is none, elementOf below
            // takes the third bone.
            if (parsedPath.objectIndex) {
                namedBone = skeleton->getBoneByName(*parsedPath.objectIndex);
            }
        } else {
            // Any other object name, "material" included, is read as a property of the node.
            target = start->getProperty(*objectName);
            if (target.isAbsent()) {
                unavailable("LIB3D.PropertyBinding: Can not bind to objectName of node null. ");
                return;
            }
        }
        // Without an object index the target stays what the name gave. For "bones" that is the
        // whole list, which is neither a node nor a material, so the property lookup below fails
        // and is logged.
        if (parsedPath.objectIndex) {
            const kit::Value element = namedBone ? kit::Value(std::shared_ptr<Object3D>(namedBone))
                                                 : elementOf(target, *parsedPath.objectIndex);
            if (element.isAbsent()) {
                kit::console::log("LIB3D.PropertyBinding: Trying to bind to objectIndex of "
                                  "objectName, but is null." +
                                  std::string(kBindingText) + " " + kit::valueText(target));
                return;
            }
            target = element;
        }
    }

    // The target's kind.
    std::shared_ptr<Object3D> targetNode = target.get<Object3D>();
    std::shared_ptr<Material> targetMaterial = targetNode ? nullptr : target.get<Material>();
    kit::Value value;
    if (targetNode) {
        value = targetNode->getProperty(name);
    } else if (targetMaterial) {
        value = targetMaterial->getProperty(name);
    }
    // An absent value covers both a target that lacks the property and a target of a kind that has
    // no properties to look up.
    if (value.isAbsent()) {
        kit::console::log("LIB3D.PropertyBinding: Trying to update property for track: " +
                          parsedPath.nodeName.value_or("null") + " " + name +
                          "  but it wasn't found. " + kit::valueText(target));
        return;
    }

    // The kind of target decides which mark follows a write, whatever the property is: materials
    // are flagged through setNeedsUpdate, nodes through matrixWorldNeedsUpdate.
    int versioning = None;
    if (targetMaterial) {
        versioning = NeedsUpdate;
        targetAlive_ = targetMaterial;
        targetMaterial_ = targetMaterial.get();
    } else if (targetNode) {
        versioning = MatrixWorldNeedsUpdate;
        targetAlive_ = targetNode;
        targetNode_ = targetNode.get();
        // Points into the node, so it may be used only while targetAlive_ has not expired.
        changeFlag_ = &targetNode->matrixWorldNeedsUpdate;
    } else {
        targetOther_ = target;
    }

    int bindingType = Direct;
    // Without an index the type of the current value selects the binding. Vectors, quaternions and
    // colors are written as a unit, lists element by element, and anything else is a direct
    // property that is read and written by name.
    if (!index) {
        if (auto v = value.get<math::Vector3>()) {
            bindingType = HasFromToArray;
            vector_ = v.get();
        } else if (auto q = value.get<math::Quaternion>()) {
            bindingType = HasFromToArray;
            quaternion_ = q.get();
        } else if (auto c = value.get<math::Color>()) {
            bindingType = HasFromToArray;
            color_ = c.get();
        } else if (auto list = value.get<std::vector<double>>()) {
            bindingType = EntireArray;
            list_ = list.get();
        } else if (value.isList()) {
            bindingType = EntireArray;
        } else {
            bindingType = Direct;
            propertyName = name;
            // The kind is remembered because buffers carry only doubles; setValue_direct uses it
            // to convert a number back to a flag or an integer.
            directKind_ = value.isBool()     ? DirectKind::Bool
                          : value.isInt()    ? DirectKind::Int
                          : value.isDouble() ? DirectKind::Real
                                             : DirectKind::Other;
        }
        if (bindingType != Direct) {
            // The typed pointers own nothing, so the value they were taken from is kept beside
            // them.
            resolvedProperty = value;
            if (bindingType == EntireArray && !list_) {
                // Taken from the member and not from the local value, which is gone when bind()
                // returns.
                dynamicList_ = &resolvedProperty.asList();
            }
        }
    } else {
        std::optional<size_t> element;
        if (name == "morphTargetInfluences") {
            if (!targetNode || !targetNode->geometry) {
                unavailable("LIB3D.PropertyBinding: Can not bind to morphTargetInfluences because "
                            "node does not have a geometry. ");
                return;
            }
            // A morph target by its name in the node's dictionary, or by its position.
            if (const auto& dictionary = targetNode->morphTargetDictionary()) {
                // The name goes before the position: if the dictionary maps "1" to 0, the index
                // "1" binds element 0. An entry that is not an integer or is negative is ignored,
                // and the text is then read as a position.
                if (const kit::Value* found = dictionary->find(*index);
                    found && found->isInt() && found->asInt() >= 0) {
                    element = static_cast<size_t>(found->asInt());
                }
            }
        }
        if (!element) {
            element = indexOf(*index);
        }
        // The member must be assigned before dynamicList_ is taken from it, since that pointer
        // refers to the list inside the member.
        resolvedProperty = value;
        list_ = value.get<std::vector<double>>().get();
        dynamicList_ = !list_ && resolvedProperty.isList() ? &resolvedProperty.asList() : nullptr;
        // Fails for an index that is neither a known name nor a number, and for a property that is
        // not a list. The three members set just above are cleared again, so that the binding
        // looks as unbound as after any other failure.
        if (!element || (!list_ && !dynamicList_)) {
            resolvedProperty = {};
            list_ = nullptr;
            dynamicList_ = nullptr;
            unavailable("LIB3D.PropertyBinding: Can not bind to element " + *index + " of " + name +
                        " as it is not an element of a list. ");
            return;
        }
        bindingType = ArrayElement;
        // The position is not compared with the list's length here. The accessors compare it on
        // each call, so a list that changes length later is handled too.
        element_ = *element;
        propertyIndex = *index;
    }

    // Reached only when each step succeeded; until then both codes stay empty and the accessors
    // stay unavailable.
    bindingType_ = bindingType;
    versioning_ = versioning;
    getValue_ = getterByBindingType(bindingType);
    setValue_ = setterByBindingTypeAndVersioning(bindingType, versioning);
}

// An unknown code throws here, whereas the setter lookup below returns null for one.
PropertyBinding::Accessor PropertyBinding::getterByBindingType(int bindingType) const {
    switch (bindingType) {
        case Direct:
            return &PropertyBinding::getValue_direct;
        case EntireArray:
            return &PropertyBinding::getValue_array;
        case ArrayElement:
            return &PropertyBinding::getValue_arrayElement;
        case HasFromToArray:
            return &PropertyBinding::getValue_toArray;
        default:
            throw kit::ArgumentError("PropertyBinding.getterByBindingType idx: " +
                                     kit::numberText(bindingType) + " is not support ");
    }
}

PropertyBinding::Accessor PropertyBinding::setterByBindingTypeAndVersioning(int bindingType,
                                                                            int versioning) const {
    // Rows follow the binding type codes and columns the versioning codes, so the order must match
    // their numbering. A list on a material, EntireArray with NeedsUpdate, selects
    // setValue_array_setNeedsUpdate.
    static const Accessor table[4][3] = {
            {&PropertyBinding::setValue_direct, setValue_direct_setNeedsUpdate,
             setValue_direct_setMatrixWorldNeedsUpdate},
            {&PropertyBinding::setValue_array, setValue_array_setNeedsUpdate,
             setValue_array_setMatrixWorldNeedsUpdate},
            {&PropertyBinding::setValue_arrayElement, setValue_arrayElement_setNeedsUpdate,
             setValue_arrayElement_setMatrixWorldNeedsUpdate},
            {&PropertyBinding::setValue_fromArray, setValue_fromArray_setNeedsUpdate,
             setValue_fromArray_setMatrixWorldNeedsUpdate}};
    if (bindingType < 0 || bindingType > 3 || versioning < 0 || versioning > 2) {
        return nullptr;
    }
    return table[bindingType][versioning];
}

// ---------------------------------------------------------------------------------------------
// Getters and setters. Each moves only what fits in the buffer from offset on.

void PropertyBinding::getValue_unbound(std::span<double> buffer, size_t offset) {
    // bind() replaces both accessors even when it fails, so the repeated call goes to the selected
    // or the unavailable getter and does not come back here.
    bind();
    getValue(buffer, offset);
}

void PropertyBinding::setValue_unbound(std::span<double> buffer, size_t offset) {
    bind();
    setValue(buffer, offset);
}

void PropertyBinding::getValue_direct(std::span<double> buffer, size_t offset) {
    // The expiry test has to precede any use of targetNode_ or targetMaterial_, which are raw
    // pointers and dangle once the target is destroyed.
    if (offset >= buffer.size() || targetAlive_.expired()) {
        return;
    }
    const kit::Value value = targetNode_ ? targetNode_->getProperty(propertyName)
                                         : targetMaterial_->getProperty(propertyName);
    // A value that is neither a number nor a flag leaves the buffer slot as it was.
    if (const auto number = numberOf(value)) {
        buffer[offset] = *number;
    }
}

void PropertyBinding::getValue_array(std::span<double> buffer, size_t offset) {
    if (offset >= buffer.size()) {
        return;
    }
    const size_t room = buffer.size() - offset;
    if (list_) {
        // The shorter side sets the count: a list of 4 with a buffer of 10 and offset 8 copies 2
        // numbers.
        const size_t n = std::min(list_->size(), room);
        for (size_t i = 0; i < n; ++i) {
            buffer[offset + i] = (*list_)[i];
        }
    } else if (dynamicList_) {
        const size_t n = std::min(dynamicList_->size(), room);
        for (size_t i = 0; i < n; ++i) {
            // An element without a number is skipped but keeps its slot, so the later elements
            // stay at their own positions.
            if (const auto number = numberOf((*dynamicList_)[i])) {
                buffer[offset + i] = *number;
            }
        }
    }
}

void PropertyBinding::getValue_arrayElement(std::span<double> buffer, size_t offset) {
    if (offset >= buffer.size()) {
        return;
    }
    // The list may have shrunk since bind(), so the position is tested on each read; if it is out
    // of range, the buffer is left alone.
    if (list_ && element_ < list_->size()) {
        buffer[offset] = (*list_)[element_];
    } else if (dynamicList_ && element_ < dynamicList_->size()) {
        if (const auto number = numberOf((*dynamicList_)[element_])) {
            buffer[offset] = *number;
        }
    }
}

void PropertyBinding::getValue_toArray(std::span<double> buffer, size_t offset) {
    // Testing the offset first keeps the unsigned subtraction from wrapping to a huge room. These
    // types move whole or not at all: a buffer of 5 with offset 2 has room for 3, which is enough
    // for a vector or a color but not for a quaternion.
    const size_t room = offset < buffer.size() ? buffer.size() - offset : 0;
    if (quaternion_ && room >= 4) {
        quaternion_->toArray(buffer, offset);
    } else if (vector_ && room >= 3) {
        vector_->toArray(buffer, offset);
    } else if (color_ && room >= 3) {
        color_->toArray(buffer, offset);
    }
}

void PropertyBinding::setValue_direct(std::span<double> buffer, size_t offset) {
    if (offset >= buffer.size() || targetAlive_.expired()) {
        return;
    }
    const double number = buffer[offset];
    kit::Value value;
    // Converts back to the kind the property had at bind time. For a flag any number other than 0
    // is true, so 0.3 gives true; for an integer 2.6 is rounded to 3.
    switch (directKind_) {
        case DirectKind::Bool:
            value = number != 0;
            break;
        case DirectKind::Int:
            value = kit::roundToInt(number);
            break;
        case DirectKind::Real:
        case DirectKind::Other:
            value = number;
            break;
    }
    if (targetNode_) {
        targetNode_->setProperty(propertyName, value);
    } else {
        targetMaterial_->setProperty(propertyName, value);
    }
}

void PropertyBinding::setValue_array(std::span<double> buffer, size_t offset) {
    if (offset >= buffer.size()) {
        return;
    }
    const size_t room = buffer.size() - offset;
    if (list_) {
        // Never grows the list. If the buffer has fewer numbers left than the list has elements,
        // the tail of the list keeps its old values.
        const size_t n = std::min(list_->size(), room);
        for (size_t i = 0; i < n; ++i) {
            (*list_)[i] = buffer[offset + i];
        }
    } else if (dynamicList_) {
        const size_t n = std::min(dynamicList_->size(), room);
        for (size_t i = 0; i < n; ++i) {
            (*dynamicList_)[i] = buffer[offset + i];
        }
    }
}

void PropertyBinding::setValue_arrayElement(std::span<double> buffer, size_t offset) {
    if (offset >= buffer.size()) {
        return;
    }
    // The same range test as in the getter; a write past the end of the list is dropped.
    if (list_ && element_ < list_->size()) {
        (*list_)[element_] = buffer[offset];
    } else if (dynamicList_ && element_ < dynamicList_->size()) {
        (*dynamicList_)[element_] = buffer[offset];
    }
}

void PropertyBinding::setValue_fromArray(std::span<double> buffer, size_t offset) {
    // As in getValue_toArray, a buffer with too little room changes nothing, so a quaternion is
    // never left with a mix of old and new components.
    const size_t room = offset < buffer.size() ? buffer.size() - offset : 0;
    if (quaternion_ && room >= 4) {
        quaternion_->fromArray(buffer, offset);
    } else if (vector_ && room >= 3) {
        vector_->fromArray(buffer, offset);
    } else if (color_ && room >= 3) {
        color_->fromArray(buffer, offset);
    }
}

void PropertyBinding::markNeedsUpdate() {
    // The setters return early for a target that is gone, but the mark is a separate step and has
    // to test again.
    if (targetMaterial_ && !targetAlive_.expired()) {
        targetMaterial_->setNeedsUpdate(true);
    }
}

void PropertyBinding::markMatrixWorldNeedsUpdate() {
    if (targetNode_ && !targetAlive_.expired()) {
        targetNode_->matrixWorldNeedsUpdate = true;
    }
}

// The versioned setters: the plain setter of the binding type, then the mark.
const PropertyBinding::Accessor PropertyBinding::setValue_direct_setNeedsUpdate =
        &PropertyBinding::setValueAndMark<&PropertyBinding::setValue_direct,
                                          &PropertyBinding::markNeedsUpdate>;
// Both member functions are template arguments, so the pair is fixed at compile time and the
// result has the same Accessor type as a plain setter. That is what lets the table in
// setterByBindingTypeAndVersioning hold both sorts.
const PropertyBinding::Accessor PropertyBinding::setValue_direct_setMatrixWorldNeedsUpdate =
        &PropertyBinding::setValueAndMark<&PropertyBinding::setValue_direct,
                                          &PropertyBinding::markMatrixWorldNeedsUpdate>;
const PropertyBinding::Accessor PropertyBinding::setValue_array_setNeedsUpdate =
        &PropertyBinding::setValueAndMark<&PropertyBinding::setValue_array,
                                          &PropertyBinding::markNeedsUpdate>;
const PropertyBinding::Accessor PropertyBinding::setValue_array_setMatrixWorldNeedsUpdate =
        &PropertyBinding::setValueAndMark<&PropertyBinding::setValue_array,
                                          &PropertyBinding::markMatrixWorldNeedsUpdate>;
const PropertyBinding::Accessor PropertyBinding::setValue_arrayElement_setNeedsUpdate =
        &PropertyBinding::setValueAndMark<&PropertyBinding::setValue_arrayElement,
                                          &PropertyBinding::markNeedsUpdate>;
const PropertyBinding::Accessor PropertyBinding::setValue_arrayElement_setMatrixWorldNeedsUpdate =
        &PropertyBinding::setValueAndMark<&PropertyBinding::setValue_arrayElement,
                                          &PropertyBinding::markMatrixWorldNeedsUpdate>;
const PropertyBinding::Accessor PropertyBinding::setValue_fromArray_setNeedsUpdate =
        &PropertyBinding::setValueAndMark<&PropertyBinding::setValue_fromArray,
                                          &PropertyBinding::markNeedsUpdate>;
const PropertyBinding::Accessor PropertyBinding::setValue_fromArray_setMatrixWorldNeedsUpdate =
        &PropertyBinding::setValueAndMark<&PropertyBinding::setValue_fromArray,
                                          &PropertyBinding::markMatrixWorldNeedsUpdate>;

// ---------------------------------------------------------------------------------------------
// Composite

PropertyBinding::Composite::Composite(TargetGroup& group, std::string_view path)
    : _targetGroup(&group) {
    // The path is parsed once here and handed to the group along with its text. The returned list
    // belongs to the group and is kept by address, so the group must outlive this object.
    const ParsedPath parsed = parseTrackName(path);
    _bindings = &group.subscribe_(path, parsed);
}

void PropertyBinding::Composite::setValue(std::span<double> buffer, size_t offset) {
    // Starts after the group's cached objects: with 2 cached and 5 bindings, entries 2, 3 and 4
    // are written. Count and size are read from the group on each call, so changes to the group
    // take effect at the next write. Empty entries are skipped.
    for (size_t i = _targetGroup->nCachedObjects_(); i < _bindings->size(); ++i) {
        if (const auto& binding = (*_bindings)[i]) {
            binding->setValue(buffer, offset);
        }
    }
}

} // namespace lib3d
