/*
 * Holds a mesh's vertex streams together and derives bounds and normals from them. The
 * `attributes` and `index` wrappers lead into setAttribute, deleteAttribute and setIndex, which
 * move the watch from the old attribute to the new one and raise changeStamp_. Bounds and normals
 * read plain memory directly where the layout allows and use the checked accessors for the rest.
 * The bounds, normalizeNormals, rotateX and scale share one static scratch object, so they must
 * not run on two threads at once.
 */
#include "lib3d/core/BufferGeometry.h"

#include "kit/Checked.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/core/detail/TypedItems.h"
#include "lib3d/core/detail/ViewCopy.h"
#include "lib3d/math/Box3.h"
#include "lib3d/math/Matrix3.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lib3d {

namespace {

int64_t& geometryCounter() {
    // Starts at 0 and is raised by 2 before each use, so the first geometry gets id 2 and the next
    // one 4.
    static int64_t value = 0;
    return value;
}

// Scratch values of the bounds computations (UI thread only, not reentrant).
struct Scratch {
    // rotateX and scale pass this to applyMatrix4 by reference, so nothing called from there may
    // write it while the matrix is still needed.
    Matrix4 m1;
    Vector3 offset;
    Vector3 vector;
    // The box of one morph target in computeBoundingBox, but the running total in
    // computeBoundingSphere, which keeps the target's box in boxMorphTargets.
    Box3 box;
    Box3 boxMorphTargets;
};
Scratch& scratch() {
    static Scratch s;
    return s;
}

// The leading items of an attribute whose x, y and z all lie inside its array.
int64_t itemsWithXYZ(const BufferAttribute& a) {
    int64_t n = a.count();
    // Walks back from the end, as only the last items can reach past the array. With item size 2
    // over 6 elements there are 3 items, but z of item 2 would be element 6, so the result is 2.
    while (n > 0 && !a.getZ(n - 1)) {
        --n;
    }
    return n;
}

// A plain float attribute of item size 3, which the normal computation reads and writes in place.
float* plainXYZFloats(const BufferAttribute& a) {
    // A null result sends the caller to the checked accessors. Callers step through the pointer
    // three floats at a time, so any other item size or an interleaved layout must be refused
    // here.
    if (a.isInterleaved() || a.itemSize != 3) {
        return nullptr;
    }
    const auto& array = a.array();
    if (array->elementType() != zgl::ElementType::Float32 || array->disposed()) {
        return nullptr;
    }
    return static_cast<float*>(array->rawData());
}

// Expands `box` by a morph target's box as the relative or absolute rule says.
void widenByMorphBox(Box3& box, const Box3& target, bool relative, Vector3& scratchPoint) {
    // Relative targets hold offsets, so their extremes are added to those of the box: a box of
    // 0..1 with offsets of -2..3 becomes -2..4. As the box itself grows, several relative targets
    // add up, which covers all of them applied together.
    if (relative) {
        scratchPoint.addVectors(box.min, target.min);
        box.expandByPoint(scratchPoint);
        scratchPoint.addVectors(box.max, target.max);
        box.expandByPoint(scratchPoint);
    } else {
        box.expandByPoint(target.min);
        box.expandByPoint(target.max);
    }
}

double squaredDistance(const Vector3& a, const Vector3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The largest squared distance of the items from (cx, cy, cz), and whether any was NaN. Out of
// line: inlined into the bounding-sphere code, the running maximum was kept on the stack, and its
// store and reload on every item set the loop's pace.
struct Farthest {
    double squared = 0;
    bool nan = false;
};
template <class E>
[[gnu::noinline]] Farthest farthestItem(const typed::TypedItems<E> items, double cx, double cy,
                                        double cz) {
    double largest = 0;
    bool sawNaN = false;
    const E* e = items.first;
    for (int64_t i = 0; i < items.count; ++i, e += items.stride) {
        const double dx = cx - static_cast<double>(e[0]);
        const double dy = cy - static_cast<double>(e[1]);
        const double dz = cz - static_cast<double>(e[2]);
        const double d = dx * dx + dy * dy + dz * dz;
        // A NaN distance makes the radius NaN, whatever follows.
        largest = d > largest ? d : largest;
        // Only a NaN differs from itself.
        sawNaN |= d != d;
    }
    return {largest, sawNaN};
}

double maxPropagatingNaN(double a, double b) {
    // A bare comparison would return b whenever a is NaN and so forget an earlier NaN; the test
    // keeps it until the radius is taken.
    if (std::isnan(a) || std::isnan(b)) {
        return std::nan("");
    }
    return a > b ? a : b;
}

} // namespace

std::optional<std::pair<int64_t, int64_t>> clipRange(int64_t start, int64_t count,
                                                     int64_t available) {
    // Tested first so that the subtraction below stays positive. It also avoids start + count,
    // which could overflow for a huge count. Start 4, count 10 and 9 available give (4, 5).
    if (start < 0 || count <= 0 || available <= 0 || start >= available) {
        return std::nullopt;
    }
    return std::make_pair(start, std::min(count, available - start));
}

void BufferGeometry::resetIdCounter(int64_t value) {
    // The next geometry gets value + 2, so going back to a lower value can repeat ids that living
    // geometries still carry.
    geometryCounter() = value;
}

BufferGeometry::BufferGeometry()
    : id(geometryCounter() += 2), index(*this), attributes(*this), uuid(IdText::generate()) {}

void GeometryAttributes::set(const std::string& name, std::shared_ptr<BufferAttribute> attribute) {
    // Goes through the owner, because writing map_ directly would leave the attribute unwatched
    // and the stamp unchanged.
    owner_.setAttribute(name, std::move(attribute));
}

bool GeometryAttributes::erase(const std::string& name) {
    return owner_.deleteAttribute(name);
}

void GeometryAttributes::clear() {
    for (const std::string& name : keys()) {
        // One by one through the owner, so that each attribute is unwatched before it leaves the
        // map.
        owner_.deleteAttribute(name);
    }
}

GeometryIndex& GeometryIndex::operator=(std::shared_ptr<BufferAttribute> attribute) {
    owner_.setIndex(std::move(attribute));
    return *this;
}

BufferGeometry::~BufferGeometry() {
    // The attributes may outlive the geometry: they must not move its stamp on afterwards.
    for (const auto& [name, attribute] : attributes.map_) {
        unwatch(attribute);
    }
    unwatch(index.attribute_);
}

void BufferGeometry::watch(const AttributePtr& attribute) {
    if (!attribute) {
        return;
    }
    attribute->version.watch(&changeStamp_);
    // needsUpdate on an interleaved view raises the version of its buffer, so that counter has to
    // be watched as well. unwatch must mirror this exactly, or the buffer would keep a pointer to
    // the stamp of a destroyed geometry.
    if (const auto& buffer = attribute->dataRef()) {
        buffer->version.watch(&changeStamp_);
    }
}

void BufferGeometry::unwatch(const AttributePtr& attribute) {
    if (!attribute) {
        return;
    }
    attribute->version.unwatch(&changeStamp_);
    if (const auto& buffer = attribute->dataRef()) {
        buffer->version.unwatch(&changeStamp_);
    }
}

BufferGeometry::AttributePtr BufferGeometry::getAttribute(const std::string& name) const {
    // Gives null both for an unknown name and for a name stored with a null attribute.
    const AttributePtr* a = attributes.find(name);
    return a ? *a : nullptr;
}

BufferGeometry& BufferGeometry::setAttribute(const std::string& name, AttributePtr attribute) {
    // The new one first: an attribute set again under its own name stays watched.
    watch(attribute);
    if (const AttributePtr* previous = attributes.find(name)) {
        // Must come before the map is written: `previous` points into the map, and the new value
        // would take its place.
        unwatch(*previous);
    }
    attributes.map_.set(name, std::move(attribute));
    ++changeStamp_;
    return *this;
}

bool BufferGeometry::deleteAttribute(const std::string& name) {
    const AttributePtr* previous = attributes.find(name);
    if (!previous) {
        return false;
    }
    // Before the erase, which ends the entry that `previous` points to.
    unwatch(*previous);
    attributes.map_.erase(name);
    ++changeStamp_;
    return true;
}

void BufferGeometry::setIndex(AttributePtr index) {
    // The new index is watched before the old one is let go, in the same order as in setAttribute,
    // so setting the current index again keeps it watched.
    watch(index);
    unwatch(this->index.attribute_);
    this->index.attribute_ = std::move(index);
    ++changeStamp_;
}

void BufferGeometry::setIndex(const std::vector<double>& list) {
    std::vector<int64_t> values;
    values.reserve(list.size());
    bool wide = false;
    for (double v : list) {
        const int64_t i = kit::toInt(v);
        // The first of equal largest values decides; only whether it reaches 65536 matters.
        wide = wide || i >= 65536;
        values.push_back(i);
    }
    if (wide) {
        setIndex(std::make_shared<Uint32BufferAttribute>(zgl::Uint32Array::from(values), 1));
    } else {
        setIndex(std::make_shared<Uint16BufferAttribute>(zgl::Uint16Array::from(values), 1));
    }
}

void BufferGeometry::setIndex(const kit::Value& value) {
    if (value.isNull()) {
        // The typed null selects the attribute overload, which removes the index.
        setIndex(AttributePtr());
    } else if (value.isList()) {
        std::vector<double> list;
        for (const kit::Value& v : value.asList()) {
            list.push_back(v.asDouble());
        }
        setIndex(list);
    } else if (auto a = value.get<BufferAttribute>()) {
        // The attribute is held as given, not cloned, so later writes to it show in this geometry.
        setIndex(a);
    } else {
        throw kit::TypeError("BufferGeometry.setIndex: " + value.typeName() +
                             " is neither a list, an attribute nor null");
    }
}

void BufferGeometry::addGroup(int64_t start, int64_t count, int64_t materialIndex) {
    groups.push_back({start, count, materialIndex});
}

void BufferGeometry::computeBoundingBox() {
    if (!boundingBox) {
        boundingBox.emplace();
    }
    AttributePtr position = getAttribute("position");
    if (!position) {
        // Without positions the box is present but empty, so boundingBox is set after every normal
        // return.
        boundingBox->makeEmpty();
        return;
    }
    setFromBufferAttribute(*boundingBox, *position);
    if (const auto* morph = morphAttributes.find("position")) {
        Scratch& s = scratch();
        for (const AttributePtr& target : *morph) {
            if (!target) {
                continue;
            }
            setFromBufferAttribute(s.box, *target);
            // The box grows with each target, so the next relative target is added to the result
            // of the ones before it.
            widenByMorphBox(*boundingBox, s.box, morphTargetsRelative, s.vector);
        }
    }
}

void BufferGeometry::computeBoundingSphere() {
    if (!boundingSphere) {
        boundingSphere.emplace();
    }
    AttributePtr position = getAttribute("position");
    if (!position) {
        // Here the sphere keeps its earlier values, or the default ones if it was just made.
        return;
    }
    Scratch& s = scratch();
    const auto* morph = morphAttributes.find("position");
    setFromBufferAttribute(s.box, *position);
    if (morph) {
        for (const AttributePtr& target : *morph) {
            if (!target) {
                continue;
            }
            setFromBufferAttribute(s.boxMorphTargets, *target);
            widenByMorphBox(s.box, s.boxMorphTargets, morphTargetsRelative, s.vector);
        }
    }
    Vector3& center = boundingSphere->center;
    // The centre comes from the box of the positions and the morph targets, but the radius is then
    // measured to the points themselves. Points at (1,0,0), (-1,0,0), (0,1,0) and (0,-1,0) give
    // radius 1, where half the diagonal of their box would be about 1.41.
    s.box.getCenter(center);

    double maxRadiusSq = 0;
    bool nan = false;
    const double cx = center.x, cy = center.y, cz = center.z;
    // `whole` is the number of leading items handled from memory; the loop further down continues
    // from there, so no item is missed or measured twice.
    const int64_t whole = typed::visitItems(*position, 3, [&](auto items) {
        const Farthest f = farthestItem(items, cx, cy, cz);
        maxRadiusSq = f.squared;
        nan = f.nan;
    });
    if (nan) {
        maxRadiusSq = std::nan("");
    }
    // Items that reach past the array: the checked reads, which fail as they always did.
    for (int64_t i = whole, n = position->count(); i < n; ++i) {
        fromBufferAttribute(s.vector, *position, i);
        maxRadiusSq = maxPropagatingNaN(maxRadiusSq, squaredDistance(center, s.vector));
    }
    if (morph) {
        for (const AttributePtr& target : *morph) {
            if (!target) {
                continue;
            }
            // Whole items straight from memory, the rest through the checked reads (which fail
            // as they always did, after the same items).
            int64_t whole = 0;
            double largest = 0;
            bool sawNaN = false;
            const auto farthest = [&](auto items, auto offsets) {
                // A relative target needs the position item of the same number, so the direct pass
                // stops at the shorter of the two. For the rest, the checked loop throws when a
                // position is missing.
                const int64_t n = std::min(items.count, offsets ? offsets->count : items.count);
                for (int64_t j = 0; j < n; ++j) {
                    const auto* e = items.item(j);
                    double x = static_cast<double>(e[0]), y = static_cast<double>(e[1]),
                           z = static_cast<double>(e[2]);
                    if (offsets) {
                        const auto* o = offsets->item(j);
                        x += static_cast<double>(o[0]);
                        y += static_cast<double>(o[1]);
                        z += static_cast<double>(o[2]);
                    }
                    const double dx = cx - x, dy = cy - y, dz = cz - z;
                    const double d = dx * dx + dy * dy + dz * dz;
                    largest = d > largest ? d : largest;
                    sawNaN |= d != d;
                }
                // Set only when the pass has run. If either layout cannot be visited, it stays 0
                // and the checked loop measures every item.
                whole = n;
            };
            typed::visitItems(*target, 3, [&](auto items) {
                if (!morphTargetsRelative) {
                    // A typed null pointer lets the one lambda serve both cases: absolute targets
                    // have no offsets to add.
                    farthest(items, static_cast<const decltype(items)*>(nullptr));
                    return;
                }
                typed::visitItems(*position, 3, [&](auto offsets) { farthest(items, &offsets); });
            });
            maxRadiusSq = maxPropagatingNaN(maxRadiusSq, sawNaN ? std::nan("") : largest);
            for (int64_t j = whole, n = target->count(); j < n; ++j) {
                fromBufferAttribute(s.vector, *target, j);
                if (morphTargetsRelative) {
                    fromBufferAttribute(s.offset, *position, j);
                    s.vector.add(s.offset);
                }
                maxRadiusSq = maxPropagatingNaN(maxRadiusSq, squaredDistance(center, s.vector));
            }
        }
    }
    boundingSphere->radius = std::sqrt(maxRadiusSq);
    // A NaN radius is reported but kept, and nothing is thrown.
    if (std::isnan(boundingSphere->radius)) {
        kit::console::log(
                "LIB3D.BufferGeometry.computeBoundingSphere(): Computed radius is NaN. The "
                "\"position\" attribute is likely to have NaN values. " +
                describe());
    }
}

namespace {

// The face normal (pC - pB) x (pA - pB) of three float positions, in doubles.
inline void faceNormal(const float* a, const float* b, const float* c, double n[3]) {
    // The order of the operands fixes the side: a (0,0,0), b (1,0,0), c (0,1,0) give (0,0,1), so
    // counter-clockwise faces point at the viewer. The length is twice the area of the triangle,
    // so larger faces weigh more in a shared vertex.
    const double cbx = double(c[0]) - b[0], cby = double(c[1]) - b[1], cbz = double(c[2]) - b[2];
    const double abx = double(a[0]) - b[0], aby = double(a[1]) - b[1], abz = double(a[2]) - b[2];
    n[0] = cby * abz - cbz * aby;
    n[1] = cbz * abx - cbx * abz;
    n[2] = cbx * aby - cby * abx;
}

inline void addInto(float* e, const double n[3]) {
    // Added in double and rounded to float at each store.
    e[0] = static_cast<float>(e[0] + n[0]);
    e[1] = static_cast<float>(e[1] + n[1]);
    e[2] = static_cast<float>(e[2] + n[2]);
}

// Indexed faces over plain float positions and normals; returns the number of faces skipped.
template <class I>
int64_t accumulateIndexed(const I* index, int64_t entries, const float* p, float* n,
                          int64_t vertices) {
    int64_t skipped = 0;
    double cb[3];
    // One or two entries left over at the end form no face and are not counted as skipped: 7
    // entries make 2 faces.
    for (int64_t i = 0; i + 2 < entries; i += 3) {
        const auto vA = static_cast<int64_t>(index[i]), vB = static_cast<int64_t>(index[i + 1]),
                   vC = static_cast<int64_t>(index[i + 2]);
        // All three corners are tested before any normal is written, so a bad face leaves its good
        // corners untouched.
        if (vA < 0 || vB < 0 || vC < 0 || vA >= vertices || vB >= vertices || vC >= vertices) {
            ++skipped;
            continue;
        }
        faceNormal(p + vA * 3, p + vB * 3, p + vC * 3, cb);
        addInto(n + vA * 3, cb);
        addInto(n + vB * 3, cb);
        addInto(n + vC * 3, cb);
    }
    return skipped;
}

// The index as a plain array of one integer kind, or null.
template <class I>
const I* plainIndex(const BufferAttribute& index, zgl::ElementType kind) {
    // `kind` must be the element type of I, since the cast below relies on it. Item size 1 is
    // required because the caller reads entry i at element i, while getX(i) reads element i *
    // itemSize.
    if (index.isInterleaved() || index.itemSize != 1 || index.array()->elementType() != kind ||
        index.array()->disposed()) {
        return nullptr;
    }
    return static_cast<const I*>(index.array()->rawData());
}

} // namespace

// Clears or creates the normals, adds each face's normal to its corners and finally scales the
// sums to unit length. Without an index no vertex is shared, so each corner simply gets its own
// face's normal.
void BufferGeometry::computeVertexNormals() {
    AttributePtr position = getAttribute("position");
    if (!position) {
        return;
    }
    AttributePtr normal = getAttribute("normal");
    float* nrm = nullptr;
    if (!normal) {
        normal = std::make_shared<Float32BufferAttribute>(
                std::make_shared<zgl::Float32Array>(3 * position->count()), 3);
        // Stored before the faces are processed, because normalizeNormals looks the attribute up
        // by name at the end.
        setAttribute("normal", normal);
        nrm = plainXYZFloats(*normal);
    } else if ((nrm = plainXYZFloats(*normal))) {
        // Indexed faces add to what is there, so normals from an earlier run have to be cleared
        // first.
        std::fill(nrm, nrm + 3 * normal->count(), 0.0f);
    } else {
        for (int64_t i = 0, n = itemsWithXYZ(*normal); i < n; ++i) {
            normal->setXYZ(i, 0, 0, 0);
        }
    }

    // Vertex numbers from the index (or the position count) are checked against both attributes
    // before either is touched; a triangle that reaches outside them is skipped.
    const int64_t vertices = std::min(itemsWithXYZ(*position), itemsWithXYZ(*normal));
    int64_t skipped = 0;
    const float* p = plainXYZFloats(*position);
    // Both pointers are needed; if one attribute has another layout, both go through the
    // accessors.
    const bool plain = p && nrm;

    Vector3 pA, pB, pC, nA, cb, ab;
    double face[3];
    auto faceOf = [&](int64_t vA, int64_t vB, int64_t vC) {
        if (plain) {
            faceNormal(p + vA * 3, p + vB * 3, p + vC * 3, face);
            // The plain path fills both `face` and `cb`, as the indexed branch adds `face` and the
            // branch without an index stores `cb`. The other path sets only `cb`.
            cb.set(face[0], face[1], face[2]);
            return;
        }
        fromBufferAttribute(pA, *position, vA);
        fromBufferAttribute(pB, *position, vB);
        fromBufferAttribute(pC, *position, vC);
        cb.subVectors(pC, pB);
        ab.subVectors(pA, pB);
        cb.cross(ab);
    };
    auto addTo = [&](int64_t v) {
        fromBufferAttribute(nA, *normal, v);
        nA.add(cb);
        normal->setXYZ(v, nA.x, nA.y, nA.z);
    };

    if (!index) {
        for (int64_t i = 0; i + 2 < position->count(); i += 3) {
            if (i + 2 >= vertices) {
                ++skipped;
                continue;
            }
            faceOf(i, i + 1, i + 2);
            // Every vertex of the face takes the face normal itself.
            for (int64_t v = i; v < i + 3; ++v) {
                if (plain) {
                    nrm[v * 3] = static_cast<float>(cb.x);
                    nrm[v * 3 + 1] = static_cast<float>(cb.y);
                    nrm[v * 3 + 2] = static_cast<float>(cb.z);
                } else {
                    normal->setXYZ(v, cb.x, cb.y, cb.z);
                }
            }
        }
    } else if (const uint16_t* i16 =
                       plain ? plainIndex<uint16_t>(*index, zgl::ElementType::Uint16) : nullptr) {
        skipped = accumulateIndexed(i16, index->count(), p, nrm, vertices);
    } else if (const uint32_t* i32 =
                       plain ? plainIndex<uint32_t>(*index, zgl::ElementType::Uint32) : nullptr) {
        skipped = accumulateIndexed(i32, index->count(), p, nrm, vertices);
    } else {
        for (int64_t i = 0, entries = index->count(); i + 2 < entries; i += 3) {
            const auto a = index->getX(i), b = index->getX(i + 1), c = index->getX(i + 2);
            // Reals from a float index are truncated; NaN or infinite entries count as bad.
            if (!a || !b || !c || !std::isfinite(*a) || !std::isfinite(*b) || !std::isfinite(*c)) {
                ++skipped;
                continue;
            }
            // Entry 2.9 means vertex 2, and -0.5 becomes -0, which passes the test below as vertex
            // 0.
            const double vA = std::trunc(*a), vB = std::trunc(*b), vC = std::trunc(*c);
            const auto limit = static_cast<double>(vertices);
            // Compared as doubles, since converting a value that does not fit in int64_t is
            // undefined; the casts come only after this test.
            if (vA < 0 || vB < 0 || vC < 0 || vA >= limit || vB >= limit || vC >= limit) {
                ++skipped;
                continue;
            }
            faceOf(static_cast<int64_t>(vA), static_cast<int64_t>(vB), static_cast<int64_t>(vC));
            if (plain) {
                addInto(nrm + static_cast<int64_t>(vA) * 3, face);
                addInto(nrm + static_cast<int64_t>(vB) * 3, face);
                addInto(nrm + static_cast<int64_t>(vC) * 3, face);
            } else {
                addTo(static_cast<int64_t>(vA));
                addTo(static_cast<int64_t>(vB));
                addTo(static_cast<int64_t>(vC));
            }
        }
    }
    if (skipped > 0) {
        kit::console::log("LIB3D.BufferGeometry.computeVertexNormals: skipped " +
                          std::to_string(skipped) +
                          " triangles outside the position or normal attribute. " + describe());
    }
    // Only now are the sums complete; scaling them earlier would lose the weights of the faces.
    normalizeNormals();
    // After the last write, so that the raised version covers the finished normals.
    normal->needsUpdate(true);
}

// Divides each normal by its own length, in place. It raises no version, so a caller that wants
// the result uploaded has to call needsUpdate, as computeVertexNormals does.
void BufferGeometry::normalizeNormals() {
    AttributePtr normal = getAttribute("normal");
    if (!normal) {
        return;
    }
    Vector3& v = scratch().vector;
    if (float* e = plainXYZFloats(*normal)) {
        for (int64_t i = 0, n = normal->count(); i < n; ++i, e += 3) {
            v.set(e[0], e[1], e[2]);
            v.divideScalar(v.length());
            e[0] = static_cast<float>(v.x);
            e[1] = static_cast<float>(v.y);
            e[2] = static_cast<float>(v.z);
        }
        return;
    }
    for (int64_t i = 0, n = itemsWithXYZ(*normal); i < n; ++i) {
        fromBufferAttribute(v, *normal, i);
        v.divideScalar(v.length());
        normal->setXYZ(i, v.x, v.y, v.z);
    }
}

void BufferGeometry::applyMatrix4(const Matrix4& matrix) {
    if (AttributePtr position = getAttribute("position")) {
        // Works in place, so another geometry that shares the attribute is transformed too.
        position->applyMatrix4(matrix);
        position->needsUpdate(true);
    }
    if (AttributePtr normal = getAttribute("normal")) {
        Matrix3 normalMatrix;
        // Normals need the inverse transpose to stay perpendicular. Scaling x by 2 takes the
        // surface direction (1,-1,0) to (2,-1,0); the normal (1,1,0) must then become (0.5,1,0)
        // before normalising, not (2,1,0).
        normalMatrix.getNormalMatrix(matrix);
        normal->applyNormalMatrix(normalMatrix);
        normal->needsUpdate(true);
    }
    if (AttributePtr tangent = getAttribute("tangent")) {
        tangent->transformDirection(matrix);
        tangent->needsUpdate(true);
    }
    // Bounds are measured again from the moved positions, but only where they existed: a geometry
    // without bounds gets none here.
    if (boundingBox) {
        computeBoundingBox();
    }
    if (boundingSphere) {
        computeBoundingSphere();
    }
}

BufferGeometry& BufferGeometry::rotateX(double angle) {
    Matrix4& m = scratch().m1;
    m.makeRotationX(angle);
    // The turn is written into the vertex data, so repeated calls add up.
    applyMatrix4(m);
    return *this;
}

BufferGeometry& BufferGeometry::scale(double x, double y, double z) {
    Matrix4& m = scratch().m1;
    m.makeScale(x, y, z);
    applyMatrix4(m);
    return *this;
}

BufferGeometry& BufferGeometry::setFromPoints(const std::vector<Vector3>& points) {
    std::vector<double> list;
    list.reserve(points.size() * 3);
    for (const Vector3& p : points) {
        list.insert(list.end(), {p.x, p.y, p.z});
    }
    // Replaces the positions only; bounds computed earlier keep their values until they are
    // computed again.
    setAttribute("position",
                 std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(list), 3));
    return *this;
}

BufferGeometry& BufferGeometry::setFromPoints(const std::vector<Vector2>& points) {
    std::vector<double> list;
    list.reserve(points.size() * 3);
    for (const Vector2& p : points) {
        // The zero z keeps three components per item, which the bounds and the normals read.
        list.insert(list.end(), {p.x, p.y, 0.0});
    }
    setAttribute("position",
                 std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(list), 3));
    return *this;
}

BufferGeometry& BufferGeometry::copy(const BufferGeometry& source) {
    // Clones first, so a failure leaves this geometry as it was. Views of one interleaved buffer
    // share one copy of it, as they shared the original.
    std::vector<std::pair<const InterleavedBuffer*, std::shared_ptr<InterleavedBuffer>>> buffers;
    const auto cloneOf = [&buffers](const AttributePtr& a) -> AttributePtr {
        if (!a) {
            return nullptr;
        }
        // Null for a plain attribute, which is therefore cloned each time it occurs.
        const InterleavedBuffer* buffer = a->dataRef().get();
        const auto found = std::find_if(buffers.begin(), buffers.end(),
                                        [&](const auto& entry) { return entry.first == buffer; });
        if (!buffer || found == buffers.end()) {
            AttributePtr copy = a->clone();
            if (buffer) {
                // Remembers which copy belongs to which buffer. If two attributes view one buffer,
                // the first clones it and the second becomes a view over that clone. The list also
                // serves the index and the morph targets.
                buffers.emplace_back(buffer, copy->data());
            }
            return copy;
        }
        // Another view of a buffer already copied: a view like it over that copy.
        return lib3d::detail::viewLike(static_cast<const InterleavedBufferAttribute&>(*a),
                                       found->second);
    };
    AttributePtr sourceIndex = cloneOf(source.index);
    std::vector<std::pair<std::string, AttributePtr>> newAttributes;
    for (const auto& [name, attribute] : source.attributes) {
        newAttributes.emplace_back(name, cloneOf(attribute));
    }
    std::vector<std::pair<std::string, std::vector<AttributePtr>>> newMorphs;
    for (const auto& [name, list] : source.morphAttributes) {
        std::vector<AttributePtr> clones;
        for (const AttributePtr& a : list) {
            clones.push_back(cloneOf(a));
        }
        newMorphs.emplace_back(name, std::move(clones));
    }
    // Copied because addGroup may reallocate `groups`, which is the vector being walked when
    // source is this geometry.
    const std::vector<GeometryGroup> sourceGroups = source.groups;

    name = source.name;
    if (source.index) {
        setIndex(sourceIndex);
    }
    for (auto& [name, attribute] : newAttributes) {
        setAttribute(name, std::move(attribute));
    }
    for (auto& [name, list] : newMorphs) {
        morphAttributes.set(name, std::move(list));
    }
    morphTargetsRelative = source.morphTargetsRelative;
    for (const GeometryGroup& g : sourceGroups) {
        addGroup(g.start, g.count, g.materialIndex);
    }
    if (source.boundingBox) {
        // The bounds are cloned rather than recomputed, and stay untouched when the source has
        // none.
        boundingBox = source.boundingBox->clone();
    }
    if (source.boundingSphere) {
        boundingSphere = source.boundingSphere->clone();
    }
    drawSpan = source.drawSpan;
    userData = source.userData;
    return *this;
}

std::shared_ptr<BufferGeometry> BufferGeometry::clone() const {
    // The new geometry draws its own id and uuid, and copy() carries neither over.
    auto result = std::make_shared<BufferGeometry>();
    result->copy(*this);
    return result;
}

void BufferGeometry::dispose() {
    kit::console::log(" BufferGeometry dispose ........... ");
    Event event("dispose");
    // Frees nothing itself: the listeners of the event do what is needed, and the attributes stay
    // in place.
    dispatchEvent(event);
}

std::string BufferGeometry::describe() const {
    return type + " {name: " + name + ", id: " + std::to_string(id) + ", uuid: " + uuid + "}";
}

} // namespace lib3d
