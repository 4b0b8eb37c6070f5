#pragma once
// Where the GL plugin's library is opened from, never by a search of the library path: beside the
// running program when it is there (the game in its build folder), else in the installed game's
// plugin folder found from the program's folder (<prefix>/bin/../lib/zarvane), else at the absolute
// path where the build made it. Only the programs that run from the build (tests, tools,
// benchmarks) link that path, from a generated source of its own; the game links none, so no
// installed file holds a path of the build machine, and a clone elsewhere hits the compiler cache
// for every other source.
#include <string>

namespace zgl {

// The build's path of the library; empty in the game.
extern const char* const kPluginLibraryPath;
// The library's file name.
extern const char* const kPluginLibraryName;
// The installed plugin folder relative to the installed program's folder ("../lib/zarvane").
extern const char* const kPluginInstallDir;

// The first of: the library in `programDir`, the library in `programDir`/kPluginInstallDir,
// kPluginLibraryPath. With none there, the installed place, for the error to name.
std::string pluginLibraryPathFor(const std::string& programDir);
// pluginLibraryPathFor the running program's folder, found once.
const std::string& pluginLibraryPath();

} // namespace zgl
