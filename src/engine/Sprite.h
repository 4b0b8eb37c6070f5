#pragma once
// Sprite: camera-facing image and text sprites (distinct from the 3D library's Sprite). An image
// sprite is a group whose only child is the sprite, raised by half its height so that the image
// stands on the group's origin; clones share the material and the texture, so hundreds of them
// cost one upload and one tint. Images are mirrored vertically by a vertical repeat of -1 (with
// `flipx`, horizontally too), the one rule of every flat thing.
#include "kit/Future.h"

#include <memory>
#include <string>

namespace lib3d {
class Object3D;
class Sprite;
} // namespace lib3d

namespace engine {

struct SpriteOptions {
    // Tinted by the ambient light's colour (the very colour object, so it follows the time of day).
    bool ambient = true;
    bool flipx = false;
};

class Sprite {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;

    // A new sprite group showing the image at the asset path, width by height world units. The
    // group's extra holds "texturepath" and, when ambient, "ambient". Fails with the texture
    // loader's error.
    static kit::Future<Obj> loadSprite(std::string path, double width, double height,
                                       SpriteOptions options = {});
    // A new group whose sprite shares the source sprite's material, with its size and height.
    // kit::ArgumentError for a group without a child.
    static Obj cloneSprite(const Obj& group);
    // The text on a black background of the given opacity, 20 pixels high, as a sprite one world
    // unit per pixel, at height z. Fails as Texture.makeText does.
    static kit::Future<std::shared_ptr<lib3d::Sprite>> makeTextSprite(std::string text,
                                                                      uint32_t textcolor,
                                                                      double backgroundopacity,
                                                                      double maxwidth, double z);
};

} // namespace engine
