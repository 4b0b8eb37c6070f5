#pragma once
// WebXRManager: the renderer's XR switch and nothing more; no XR device exists on the desktop.
// Effects and the cube camera turn it off around their nested renders. An event dispatcher with
// no listeners of its own. Owned by the renderer.
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/RendererServices.h"

namespace lib3d {

class WebXRManager : public EventDispatcher, public RendererServices::XrManager {
public:
    WebXRManager() { enabled = false; }
};

} // namespace lib3d
