// The game's program.
#include "app/Main.h"

int main(int argc, char** argv) {
    return app::runMain(argc, argv);
}
