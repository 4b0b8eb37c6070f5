/*
 * Adds each draw call to the frame's totals, turning its vertex or index count into primitives
 * according to the draw mode, and clears those totals when a new frame starts.
 */
#include "lib3d/renderers/webgl/WebGLInfo.h"

#include "kit/Console.h"
#include "kit/NumberText.h"

namespace lib3d {

void WebGLInfo::update(int64_t count, int mode, int64_t instanceCount) {
    render.calls += 1;
    const double n = static_cast<double>(count);
    const double instances = static_cast<double>(instanceCount);
    switch (mode) {
        case zgl::GlContext::TRIANGLES:
            render.triangles += instances * (n / 3);
            break;
        case zgl::GlContext::LINES:
            render.lines += instances * (n / 2);
            break;
        case zgl::GlContext::LINE_STRIP:
            // A strip shares its inner vertices, so 5 vertices make 4 lines; the loop below adds
            // the closing line and makes 5.
            render.lines += instances * (n - 1);
            break;
        case zgl::GlContext::LINE_LOOP:
            render.lines += instances * n;
            break;
        case zgl::GlContext::POINTS:
            render.points += instances * n;
            break;
        default:
            // The call itself is already counted here; only its primitives are left out.
            kit::console::log("LIB3D.WebGLInfo: Unknown draw mode: " + kit::numberText(mode) + " ");
            break;
    }
}

void WebGLInfo::reset() {
    render.frame += 1;
    render.calls = 0;
    render.triangles = 0;
    render.points = 0;
    render.lines = 0;
}

} // namespace lib3d
