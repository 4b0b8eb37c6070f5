#include "lib3d/textures/RenderTarget.h"

#include "kit/Console.h"
#include "lib3d/textures/Texture.h"

namespace lib3d {

void RenderTarget::setSamples(int value) {
    kit::console::log("Important warn: make sure set samples before setRenderTarget  ");
    samples_ = value;
}

void RenderTarget::dispose() {
    // A new event per call: a listener may keep or change the one it receives.
    Event event("dispose");
    dispatchEvent(event);
    if (texture) {
        texture->dispose();
    }
}

} // namespace lib3d
