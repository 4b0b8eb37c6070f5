#include "lib3d/scenes/Scene.h"

namespace lib3d {

Scene::Scene() {
    type = "Scene";
    autoUpdate = true;
}

} // namespace lib3d
