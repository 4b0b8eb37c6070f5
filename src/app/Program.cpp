// The game's program.
#include "app/Main.h"
#include "gl/plugin/PluginLibraryPath.h"
#include "kit/SanitizerDefaults.h"

// The game opens its GL plugin beside itself in the build or in its installed folder, never at a
// path of the build machine: an installed game holds none.
const char* const zgl::kPluginLibraryPath = "";

int main(int argc, char** argv) {
    return app::runMain(argc, argv);
}
