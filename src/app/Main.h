#pragma once
// The process: answers --help and --version, or a malformed command line with one line on standard
// error and status 2; reads the settings (a malformed one ends it with one line and status 2),
// opens the window, starts the application with its splash page and runs the main loop until the
// window is closed (status 0).
namespace app {

int runMain(int argc, char** argv);

} // namespace app
