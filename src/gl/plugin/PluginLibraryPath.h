#pragma once
// Where the GL plugin's library is opened from: beside the running program when it is there (an
// installed game: `cmake --install` puts the program and the plugin in one folder), else at the
// absolute path the build made it (programs run from the build folder: the game, the tests, the
// tools). Never by a search of the library path. The build writes its path and the file's name into
// a generated source of their own, so that the path of one build folder reaches no other source and
// a clone elsewhere hits the compiler cache for all of them.
#include <string>

namespace zgl {

extern const char* const kPluginLibraryPath;
// The library's file name, as installed beside the program.
extern const char* const kPluginLibraryName;

// The library in `programDir` when it exists there, else kPluginLibraryPath.
std::string pluginLibraryPathFor(const std::string& programDir);
// pluginLibraryPathFor the running program's folder, found once.
const std::string& pluginLibraryPath();

} // namespace zgl
