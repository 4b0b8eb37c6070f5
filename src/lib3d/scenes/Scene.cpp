/*
 * Marks a new node as a scene, by type name and kind.
 */
#include "lib3d/scenes/Scene.h"

namespace lib3d {

Scene::Scene() {
    type = "Scene";
    setKind(NodeKind::Scene);
    autoUpdate = true;
}

} // namespace lib3d
