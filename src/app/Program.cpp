// The game's program.
#include "app/Main.h"
#include "kit/SanitizerDefaults.h"

int main(int argc, char** argv) {
    return app::runMain(argc, argv);
}
