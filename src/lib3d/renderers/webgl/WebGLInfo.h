#pragma once
// WebGLInfo: the renderer's statistics. `memory` counts geometries and textures that hold GPU
// memory (kept by their managers); `render` counts the draw calls, triangles, lines and points of
// the current frame and the frame number, which managers use to do work once per render call.
#include "gl/openGL/GlContext.h"

#include <cstdint>
#include <memory>

namespace lib3d {

class WebGLInfo {
public:
    struct Memory {
        int64_t geometries = 0;
        int64_t textures = 0;
    };
    // Triangle and line counts can be fractional (5 vertices drawn as lines make 2.5 lines).
    struct Render {
        double frame = 0;
        double calls = 0;
        double triangles = 0;
        double points = 0;
        double lines = 0;
    };

    explicit WebGLInfo(std::shared_ptr<zgl::GlContext> gl) : gl(std::move(gl)) {}

    // Counts one draw call of `count` vertices or indices drawn `instanceCount` times.
    void update(int64_t count, int mode, int64_t instanceCount);
    // Starts the next frame: raises "frame", zeroes the per-frame counters, keeps `memory`.
    void reset();

    std::shared_ptr<zgl::GlContext> gl;
    Memory memory;
    Render render;
    bool autoReset = true;
};

} // namespace lib3d
