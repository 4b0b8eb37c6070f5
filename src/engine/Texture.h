#pragma once
// Texture: the engine's text images, emissive tint and opacity fades (distinct from the 3D
// library's Texture).
//
// Text images come from the installed text renderer (platform::services().text): the text is laid
// out first and refused before any rasterising when it is empty, its maximum width is below 1 or
// the image would pass 4096 pixels on a side; the pixels become a DataTexture (RGBA bytes, rows
// from the top, shown upright by a vertical repeat of -1).
//
// A fade sets one
// opacity on every node of an object's subtree that has a single material, and shows the object
// while that opacity is above 0. Fades are registered by opacityLerp and advanced by update(), once
// a frame, on the wall clock; the "lerp...opacity" keys go into the object's extra, and the same
// values are kept with the registry entry. A fade of 0 s, a negative or a non-finite length ends at
// the next update.
#include "kit/Future.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/MathFwd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lib3d {
class DataTexture;
class Material;
class Object3D;
} // namespace lib3d

namespace engine {

// A text image: the texture and the laid-out size in pixels (untruncated).
struct TextTexture {
    std::shared_ptr<lib3d::DataTexture> texture;
    double width = 0;
    double height = 0;
};

// Colours of text images are 32-bit ARGB values, as ColorLib's.
using Argb = uint32_t;

class Texture {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;

    // The font family of every text image; empty: the default font.
    static std::string& fontfamily();
    // The text in `textcolor` on `backgroundcolor` whose alpha becomes round(255 * opacity), at
    // `fontsize` pixels, wrapped at `maxwidth`. Fails (kit::ArgumentError naming the text's first
    // 40 characters) as the class comment says, or with the renderer's error.
    static kit::Future<TextTexture> makeText(const std::string& text, Argb textcolor,
                                             Argb backgroundcolor, double backgroundopacity,
                                             double fontsize, double maxwidth);
    // Every single material of the model and its descendants gets the one shared emissive colour.
    static void setEmissive(const lib3d::Object3D& model, const lib3d::Color& color);

    // Fades the object to opacity 1 over `seconds`, from its present opacity when visible, else
    // from 0. Does not change `visible`. A fading object is restarted from its present opacity.
    static void opacityLerp(const Obj& obj, double seconds);
    // The opacity of the last node with a single material in a pre-order walk; 1 when none.
    static double getOpacity(const lib3d::Object3D& obj);
    // The first call stores getOpacity under "lerpinitialopacityfirst"; later calls keep it.
    // Prints "get init" for objects whose "configname" is "table". Returns the stored value.
    static double getInitialOpacity(const Obj& obj);
    // Advances every fade, from the last registered to the first.
    static void update();
    // Sets the opacity (and transparent) on every single material of the subtree.
    static void setOpacity(lib3d::Object3D& obj, double opacity);
    // The single materials of the subtree that are not transparent, each once: those a fade
    // turns transparent.
    static std::vector<std::shared_ptr<lib3d::Material>>
    opaqueMaterials(const lib3d::Object3D& obj);
    static bool inLerp(const lib3d::Object3D& obj);
};

} // namespace engine
