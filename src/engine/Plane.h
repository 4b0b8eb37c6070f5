#pragma once
// Plane: image and text planes, each a group whose only child is a plane mesh turned to face the
// scene's +x side. Image planes follow the ambient light when asked.
#include "kit/Future.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lib3d {
class Object3D;
}

namespace engine {

class Plane {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;

    // The text on a plane one unit wide (its height keeps the text's aspect). Fails as
    // Texture.makeText does.
    static kit::Future<Obj> makeTextPlane(std::string text, uint32_t textcolor,
                                          uint32_t backgroundcolor, double backgroundopacity,
                                          double fontsize, double maxwidth);
    // The image at the asset path on a plane width by height. The group's extra holds
    // "texturepath", "isplane" and, when ambient, "ambient". Fails with the texture loader's
    // error.
    static kit::Future<Obj> loadPlane(std::string texturepath, double width, double height,
                                      bool ambient);
};

} // namespace engine
