/*
 * Builds flat textured objects, from an image or from drawn text. Each maker waits for its texture
 * first, then puts it on a unit plane with a transparent material, scales and turns the mesh, and
 * returns it inside a group.
 */
#include "engine/Plane.h"

#include "engine/Space.h"
#include "engine/Texture.h"
#include "engine/Time.h"
#include "lib3d/core/Constants.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/textures/Texture.h"

namespace engine {

namespace {

// The geometry is 1 by 1, so the scale a caller sets on the mesh is its final size. materialOut
// gives back the material for callers that change it afterwards.
std::shared_ptr<lib3d::Mesh> planeMesh(std::shared_ptr<lib3d::Texture> map,
                                       std::shared_ptr<lib3d::Material>* materialOut = nullptr) {
    auto material = std::make_shared<lib3d::MeshStandardMaterial>(
            kit::Map{{"map", kit::Value(std::move(map))}, {"transparent", true}});
    if (materialOut != nullptr) {
        *materialOut = material;
    }
    return std::make_shared<lib3d::Mesh>(std::make_shared<lib3d::PlaneGeometry>(1, 1),
                                         kit::Value(material));
}

// The size and the turn stay on the mesh, so a caller can move, turn or scale the group without
// overwriting them.
std::shared_ptr<lib3d::Group> groupOf(const std::shared_ptr<lib3d::Mesh>& mesh) {
    auto group = std::make_shared<lib3d::Group>();
    group->add(mesh);
    return group;
}

} // namespace

kit::Future<Plane::Obj> Plane::makeTextPlane(std::string text, uint32_t textcolor,
                                             uint32_t backgroundcolor, double backgroundopacity,
                                             double fontsize, double maxwidth) {
    const TextTexture made = co_await Texture::makeText(text, textcolor, backgroundcolor,
                                                        backgroundopacity, fontsize, maxwidth);
    // A texture 400 wide and 100 high gives a scale of 1 by 0.25.
    auto mesh = planeMesh(made.texture);
    // One unit wide, the text's aspect kept.
    mesh->scale().set(1, made.height / made.width, 1);
    Space::objTurn(mesh, -90);
    mesh->position().y = 0;
    co_return groupOf(mesh);
}

kit::Future<Plane::Obj> Plane::loadPlane(std::string texturepath, double width, double height,
                                         bool ambient) {
    std::shared_ptr<lib3d::Texture> texture =
            co_await lib3d::loaders::TextureLoader().loadAsync(texturepath);
    std::shared_ptr<lib3d::Material> material;
    auto mesh = planeMesh(texture, &material);
    // With no ambient light set yet, the material keeps its own colour, but the group is still
    // marked "ambient" below.
    if (ambient && Time::ambientlight()) {
        // The light's colour object itself, as the ambient recolour of the space update shares it.
        material->color = Time::ambientlight()->colorPtr();
    }
    // The repeat of -1 flips the image top to bottom, and it needs the wrapping: v = 0.25 becomes
    // -0.25, which wraps to 0.75. With clamping, such coordinates would all show the edge row.
    texture->wrapT = lib3d::RepeatWrapping;
    texture->repeat.y = -1;
    mesh->scale().set(width, height, 1);
    Space::objTurn(mesh, -90);
    auto group = groupOf(mesh);
    group->extra().set("texturepath", texturepath);
    group->extra().set("isplane", true);
    if (ambient) {
        group->extra().set("ambient", true);
    }
    co_return group;
}

} // namespace engine
