// Compile-time check that every entry point of the table has the exact type of its GL prototype, so
// that a call through the table passes each argument at the width the driver expects.
#include "gl/openGL/GlEntryPoints.h"

#include <type_traits>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace zgl {

#define ZGL_CHECK_PROTOTYPE(ret, name, params, args)                                               \
    static_assert(std::is_same_v<decltype(&::name), ret(*) params>, #name);
ZGL_ENTRY_POINTS(ZGL_CHECK_PROTOTYPE)
#undef ZGL_CHECK_PROTOTYPE

} // namespace zgl
