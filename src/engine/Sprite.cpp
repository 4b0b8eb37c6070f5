/*
 * Builds groups that each hold one sprite, and bare sprites that show text. An image is loaded
 * first, then wrapped in a material, sized, and hung in a group whose extra records how it was
 * made. Cloning starts from such a group and reuses its material, so a later change to that
 * material or its texture shows in the source and its clones alike. Text goes through
 * Texture::makeText and comes back as a sprite without a group.
 */
#include "engine/Sprite.h"

#include "engine/Texture.h"
#include "engine/Time.h"
#include "kit/Errors.h"
#include "lib3d/core/Constants.h"
#include "lib3d/lights/Light.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/materials/SpriteMaterial.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/textures/Texture.h"

namespace engine {

namespace {

std::shared_ptr<lib3d::SpriteMaterial> spriteMaterial(std::shared_ptr<lib3d::Texture> map) {
    return std::make_shared<lib3d::SpriteMaterial>(kit::Map{
            {"map", kit::Value(std::move(map))}, {"transparent", true}, {"sizeAttenuation", true}});
}

// Turns v into -v, which repeat wrapping brings back into range: 0.25 becomes -0.25 and reads at
// 0.75. With clamped wrapping the negative values would all read the edge row. The values are
// fixed, so a second call on the same texture does not flip it back.
void mirrorVertically(lib3d::Texture& texture) {
    texture.wrapT = lib3d::RepeatWrapping;
    texture.repeat.y = -1;
}

} // namespace

kit::Future<Sprite::Obj> Sprite::loadSprite(std::string path, double width, double height,
                                            SpriteOptions options) {
    std::shared_ptr<lib3d::Texture> texture =
            co_await lib3d::loaders::TextureLoader().loadAsync(path);
    auto material = spriteMaterial(texture);
    const auto& ambient = Time::ambientlight();
    // With no ambient light present the material keeps its own colour; the group is marked ambient
    // below all the same.
    if (options.ambient && ambient) {
        material->color = ambient->colorPtr();
    }
    auto sprite = std::make_shared<lib3d::Sprite>(kit::Value(material));
    mirrorVertically(*texture);
    if (options.flipx) {
        texture->wrapS = lib3d::RepeatWrapping;
        texture->repeat.x = -1;
    }
    sprite->scale().set(width, height, 1);
    // A height of 3 puts the centre at 1.5, so the image spans 0 to 3 above the origin.
    sprite->position().y = height / 2;
    auto group = std::make_shared<lib3d::Group>();
    group->add(sprite);
    group->extra().set("texturepath", path);
    if (options.ambient) {
        group->extra().set("ambient", true);
    }
    co_return group;
}

Sprite::Obj Sprite::cloneSprite(const Obj& group) {
    if (!group || group->children().empty()) {
        throw kit::ArgumentError("Sprite.cloneSprite: the group holds no sprite");
    }
    const auto& source = group->children().front();
    auto sprite = std::make_shared<lib3d::Sprite>(source->material.value());
    sprite->scale().set(source->scale().x, source->scale().y, 1);
    sprite->position().y = source->position().y;
    // The texture is shared with the source, so this touches both; repeat.x is left alone, which
    // keeps a flipx source mirrored in the clone.
    if (auto material = source->material.get<lib3d::Material>(); material && material->map) {
        mirrorVertically(*material->map);
    }
    auto copy = std::make_shared<lib3d::Group>();
    copy->add(sprite);
    const kit::Value* ambient = group->extra().find("ambient");
    if (ambient != nullptr && ambient->isBool() && ambient->asBool()) {
        copy->extra().set("ambient", true);
    }
    return copy;
}

kit::Future<std::shared_ptr<lib3d::Sprite>> Sprite::makeTextSprite(std::string text,
                                                                   uint32_t textcolor,
                                                                   double backgroundopacity,
                                                                   double maxwidth, double z) {
    const TextTexture made = co_await Texture::makeText(text, textcolor, 0xFF000000,
                                                        backgroundopacity, 20, maxwidth);
    auto sprite = std::make_shared<lib3d::Sprite>(kit::Value(spriteMaterial(made.texture)));
    // One world unit per pixel of text, in the parent's units.
    sprite->scale().set(made.width, made.height, 1);
    sprite->position().y = z;
    co_return sprite;
}

} // namespace engine
