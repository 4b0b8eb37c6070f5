/*
 * Builds, copies and clones line nodes of three kinds, told apart here by their type name and
 * kind. The derived constructors run Line's first and then overwrite both marks. Every clone goes
 * through one template, which constructs the wanted class and then applies Line::copy to it.
 */
#include "lib3d/objects/Line.h"

#include "kit/Errors.h"
#include "lib3d/materials/LineBasicMaterial.h"
#include "lib3d/objects/detail/MorphTargets.h"

namespace lib3d {

Line::Line(std::shared_ptr<BufferGeometry> geometry, kit::Value material) {
    this->geometry = geometry ? std::move(geometry) : std::make_shared<BufferGeometry>();
    this->material = material.isAbsent()
                             ? kit::Value(std::make_shared<LineBasicMaterial>(kit::Map{}))
                             : std::move(material);
    type = "Line";
    setKind(NodeKind::Line);
    // Comes after the geometry is set, since the morph data is derived from it.
    Line::updateMorphTargets();
}

void Line::updateMorphTargets() {
    morph::updateMorphTargets(*this);
}

Object3D& Line::copy(const Object3D& source, bool /*recursive*/) {
    // Checked before any write, so a source of the wrong kind leaves this node as it was.
    const auto* line = as<Line>(&source);
    if (line == nullptr) {
        throw kit::TypeError("Line.copy source type: " + source.type + " is not a line");
    }
    Object3D::copy(source, true);
    morph::copyMorphTargets(*this, *line);
    material = line->material;
    geometry = line->geometry;
    return *this;
}

namespace {
template <class Kind>
Object3D::Ptr cloneLine(const Line& source, bool recursive) {
    // Passing the geometry on spares an empty one that copy would replace at once. If the source's
    // material is absent, the constructor makes a default, and copy then puts the absent value
    // back.
    auto result = std::make_shared<Kind>(source.geometry, source.material.value());
    result->Line::copy(source, recursive);
    return result;
}
} // namespace

Object3D::Ptr Line::clone(bool recursive) const {
    return cloneLine<Line>(*this, recursive);
}

Object3D::Ptr LineSegments::clone(bool recursive) const {
    return cloneLine<LineSegments>(*this, recursive);
}

Object3D::Ptr LineLoop::clone(bool recursive) const {
    return cloneLine<LineLoop>(*this, recursive);
}

LineSegments::LineSegments(std::shared_ptr<BufferGeometry> geometry, kit::Value material)
    : Line(std::move(geometry), std::move(material)) {
    type = "LineSegments";
    setKind(NodeKind::LineSegments);
}

LineLoop::LineLoop(std::shared_ptr<BufferGeometry> geometry, kit::Value material)
    : Line(std::move(geometry), std::move(material)) {
    type = "LineLoop";
    setKind(NodeKind::LineLoop);
}

} // namespace lib3d
