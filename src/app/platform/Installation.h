#pragma once
// What the build tells the program about itself: its version (the project's, one place for the
// program, the install and the manual page) and where an installed game keeps its asset bundle,
// relative to the program's folder. The build writes both into a source of their own.
namespace app {

extern const char* const kVersion;
// "../share/zarvane" in the usual layout.
extern const char* const kBundleInstallDir;

} // namespace app
