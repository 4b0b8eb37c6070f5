#pragma once
// What a page's scene holds on the GPU, released when the page goes.
namespace lib3d {
class Object3D;
}

namespace app {

// Disposes, for every node under and including `root`: the node itself (a light's shadow, an
// effect's render targets), its geometry, its material or materials with every texture they name
// (their maps and their uniforms' textures) and a skinned mesh's skeleton. The renderer that drew
// them frees their GL objects; the nodes stay.
void releaseGpuResources(lib3d::Object3D& root);

} // namespace app
