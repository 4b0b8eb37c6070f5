#pragma once
// The absolute path of the GL plugin's library as the build made it: the game opens the plugin by this path, never
// by a search of the library path. The build writes it into a generated source of its own, so that the path of one
// build folder reaches no other source and a clone elsewhere hits the compiler cache for all of them.

namespace zgl {

extern const char* const kPluginLibraryPath;

} // namespace zgl
