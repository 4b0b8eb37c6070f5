/*
 * Draws text into textures, and changes emissive colour and opacity across an object's subtree.
 * Text is checked, laid out, rendered and copied into a texture before makeText returns. A fade
 * starts in opacityLerp, which writes its values both to the object's extra and to a list held by
 * the current World; update then reads them back each frame, sets opacity and visibility, and
 * drops finished fades. The list refers to objects weakly, so a fade does not keep its object
 * alive. Opacity and emissive colour are set on the materials themselves, so other objects that
 * share a material change with it.
 */
#include "engine/Texture.h"

#include "engine/System.h"
#include "engine/World.h"
#include "engine/detail/Registry.h"
#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/Material.h"
#include "lib3d/textures/Texture.h"
#include "platform/Platform.h"
#include "platform/TextRenderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

std::vector<OpacityLerp>& fades() {
    return World::current().state.texture.lerpopacityobjects;
}

// The raw pointer is kept valid by the node's own reference to the material, so use it only while
// the node still holds that material.
lib3d::Material* singleMaterial(const lib3d::Object3D& node) {
    return node.material.get<lib3d::Material>().get();
}

// Walks the node and its descendants, node first, depth first; unlike traverse it needs no
// mutable node.
template <class Fn>
void walk(const lib3d::Object3D& node, const Fn& fn) {
    fn(node);
    for (const auto& child : node.children()) {
        walk(*child, fn);
    }
}

using detail::fractionOf;

// A NaN counts as missing and gives the fallback, while an infinite value is passed on as it is.
double numberOr(const lib3d::Object3D& obj, const char* key, double fallback) {
    const kit::Value* v = obj.extra().find(key);
    if (v == nullptr || !v->isNumber()) {
        return fallback;
    }
    const double d = v->asDouble();
    return std::isnan(d) ? fallback : d;
}

// Each cast keeps the low 8 bits after the shift: 0x80FF2010 gives red 255, green 32, blue 16 and
// alpha 128.
platform::Rgba rgba(Argb argb) {
    return {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
            static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
}

// The text's first 40 characters, quoted, for error texts.
std::string quoted(const std::string& text) {
    size_t end = 0;
    for (int n = 0; end < text.size() && n < 40; ++n) {
        ++end;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are taken along with its
        // first byte and the cut never splits a character.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    return "\"" + text.substr(0, end) + "\"";
}

// The renderer skips larger images.
constexpr double MaxTextImageSide = 4096;

TextTexture textTexture(const std::string& text, Argb textcolor, Argb backgroundcolor,
                        double backgroundopacity, double fontsize, double maxwidth) {
    if (text.empty()) {
        throw kit::ArgumentError("Texture.makeText: the text is empty: " + quoted(text));
    }
    // Written as a negated comparison so that NaN is refused too; an infinite width passes.
    if (!(maxwidth >= 1)) {
        throw kit::ArgumentError("Texture.makeText: maxwidth " + kit::numberText(maxwidth) +
                                 " is below 1 for " + quoted(text));
    }
    if (!(fontsize >= 1) || !std::isfinite(fontsize)) {
        throw kit::ArgumentError("Texture.makeText: font size " + kit::numberText(fontsize) +
                                 " is below 1 for " + quoted(text));
    }
    platform::TextRenderer& renderer = platform::services().requireText();
    platform::TextStyle style;
    style.color = rgba(textcolor);
    style.background = rgba(backgroundcolor);
    // NaN is handled first because clamp would let it through to lround, which has no defined
    // result for it. The result replaces the alpha of backgroundcolor: 0.5 gives 127.5, rounded to
    // 128.
    const double opacity =
            std::isnan(backgroundopacity) ? 0 : std::clamp(backgroundopacity, 0.0, 1.0);
    style.background.a = static_cast<uint8_t>(std::lround(255 * opacity));
    style.fontsize = fontsize;
    style.fontfamily = World::current().state.texture.fontfamily;
    const platform::TextLayout layout = renderer.layout(text, style, maxwidth);
    // The lower bound is tested on the truncated size, so a layout 0.6 pixels wide counts as 0 and
    // is refused.
    if (layout.width > MaxTextImageSide || layout.height > MaxTextImageSide ||
        static_cast<int>(layout.width) < 1 || static_cast<int>(layout.height) < 1) {
        throw kit::ArgumentError("Texture.makeText: an image of " + kit::numberText(layout.width) +
                                 " x " + kit::numberText(layout.height) +
                                 " pixels cannot be drawn for " + quoted(text));
    }
    platform::TextPixels pixels = renderer.render(layout, style);
    // The texture gets its own copy of the bytes, since the rendered pixels go away when this
    // function returns.
    auto data = std::make_shared<zgl::Uint8Array>(static_cast<int64_t>(pixels.rgba.size()));
    std::copy(pixels.rgba.begin(), pixels.rgba.end(), data->data());
    auto texture = std::make_shared<lib3d::DataTexture>(data, pixels.width, pixels.height,
                                                        lib3d::RGBAFormat, lib3d::UnsignedByteType);
    texture->setNeedsUpdate(true);
    // Rows come from the top: a vertical repeat of -1 shows them upright.
    texture->wrapT = lib3d::RepeatWrapping;
    texture->repeat.y = -1;
    return TextTexture{std::move(texture), layout.width, layout.height};
}

} // namespace

std::string& Texture::fontfamily() {
    return World::current().state.texture.fontfamily;
}

kit::Future<TextTexture> Texture::makeText(const std::string& text, Argb textcolor,
                                           Argb backgroundcolor, double backgroundopacity,
                                           double fontsize, double maxwidth) {
    // The work runs at once, so the text reference need not outlive the call. Anything thrown ends
    // up in the future, and callers meet errors in one place only.
    try {
        return kit::readyFuture(textTexture(text, textcolor, backgroundcolor, backgroundopacity,
                                            fontsize, maxwidth));
    } catch (...) {
        return kit::failedFuture<TextTexture>(std::current_exception());
    }
}

void Texture::setEmissive(const lib3d::Object3D& model, const lib3d::Color& color) {
    // One copy of the colour is shared by the whole subtree, so changing it in place through one
    // material changes the others, while the caller's colour stays independent.
    auto shared = std::make_shared<lib3d::Color>(color);
    walk(model, [&shared](const lib3d::Object3D& node) {
        if (lib3d::Material* m = singleMaterial(node)) {
            m->emissive = shared;
        }
    });
}

void Texture::opacityLerp(const Obj& obj, double seconds) {
    const int64_t now = System::currentMilliseconds();
    // Read before the fade is restarted, so an object caught at 0.4 continues from 0.4 instead of
    // jumping. A hidden object starts from 0 whatever its materials say.
    const double initial = obj->visible ? getOpacity(*obj) : 0.0;
    obj->extra().set("lerpfromtimeopacity", now);
    obj->extra().set("lerptotimeopacity", seconds);
    obj->extra().set("lerpinitialopacity", initial);
    obj->extra().set("lerpfinalopacity", 1.0);
    auto& list = fades();
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const OpacityLerp& e) { return detail::sameOwner(e.object, obj); });
    // An existing entry is overwritten in place, so repeated calls do not leave two fades driving
    // one object.
    OpacityLerp& entry = it != list.end() ? *it : list.emplace_back();
    entry = OpacityLerp{obj, now, seconds, initial, 1.0};
}

double Texture::getOpacity(const lib3d::Object3D& obj) {
    double opacity = 1.0;
    walk(obj, [&opacity](const lib3d::Object3D& node) {
        if (const lib3d::Material* m = singleMaterial(node)) {
            opacity = m->opacity;
        }
    });
    return opacity;
}

double Texture::getInitialOpacity(const Obj& obj) {
    const kit::Value* name = obj->extra().find("configname");
    if (name != nullptr && name->isString() && name->asString() == "table") {
        kit::console::log("get init");
    }
    // A stored value that is not a number is left in place, and the present opacity is returned
    // instead.
    if (const kit::Value* stored = obj->extra().find("lerpinitialopacityfirst")) {
        return stored->isNumber() ? stored->asDouble() : getOpacity(*obj);
    }
    const double opacity = getOpacity(*obj);
    obj->extra().set("lerpinitialopacityfirst", opacity);
    return opacity;
}

// Leaves visible to the caller. The transparent flag is not cleared again when the opacity returns
// to 1.
void Texture::setOpacity(lib3d::Object3D& obj, double opacity) {
    walk(obj, [opacity](const lib3d::Object3D& node) {
        if (lib3d::Material* m = singleMaterial(node)) {
            m->opacity = opacity;
            // A material drawn opaque has a program that writes no alpha: turning transparent
            // asks for another.
            if (!m->transparent) {
                m->transparent = true;
                m->setNeedsUpdate(true);
            }
        }
    });
}

std::vector<std::shared_ptr<lib3d::Material>> Texture::opaqueMaterials(const lib3d::Object3D& obj) {
    std::vector<std::shared_ptr<lib3d::Material>> opaque;
    walk(obj, [&opaque](const lib3d::Object3D& node) {
        std::shared_ptr<lib3d::Material> m = node.material.get<lib3d::Material>();
        if (m && !m->transparent && std::find(opaque.begin(), opaque.end(), m) == opaque.end()) {
            opaque.push_back(std::move(m));
        }
    });
    return opaque;
}

void Texture::update() {
    auto& list = fades();
    const int64_t now = System::currentMilliseconds();
    // Walking backwards lets an entry be erased without skipping another: only entries already
    // visited move down.
    for (size_t i = list.size(); i-- > 0;) {
        if (i >= list.size()) {
            continue;
        }
        // This reference ends with the entry, so the values needed are copied into locals before
        // the erase below.
        const OpacityLerp& e = list[i];
        auto obj = e.object.lock();
        if (!obj) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The keys are the fade's truth (a caller may retarget it, to 0 for a fade-out); the
        // entry's copies stand in for a key that is missing or not a number.
        const double from = numberOr(*obj, "lerpfromtimeopacity", static_cast<double>(e.fromTime));
        const double seconds = numberOr(*obj, "lerptotimeopacity", e.seconds);
        const double initial = numberOr(*obj, "lerpinitialopacity", e.initial);
        const double target = numberOr(*obj, "lerpfinalopacity", e.target);
        const double f = fractionOf(from, seconds, now);
        // The end value is set directly, not interpolated, so the fade finishes exactly on it; a
        // target of 0 also hides the object.
        if (f >= 1) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            setOpacity(*obj, target);
            obj->visible = target > 0;
        } else {
            // From 0.2 to 1 at f = 0.25 this gives 0.2 + 0.25 * 0.8 = 0.4. Visibility is rewritten
            // at each step, so a value set elsewhere during the fade does not last.
            const double opacity = initial + f * (target - initial);
            obj->visible = opacity > 0;
            setOpacity(*obj, opacity);
        }
    }
}

// Compares addresses; an entry whose object is gone locks to null and matches nothing. A fade
// counts until the update that removes it, even if its time has already run out.
bool Texture::inLerp(const lib3d::Object3D& obj) {
    const auto& list = fades();
    return std::any_of(list.begin(), list.end(),
                       [&obj](const OpacityLerp& e) { return e.object.lock().get() == &obj; });
}

} // namespace engine
