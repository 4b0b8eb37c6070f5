// The app benchmarks' own main: the world still alive when the runs end is released here, before
// the process's static objects (the engine's among them) are destroyed under it.
#include "support/OneApp.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    zarvane::bench::takeWorldTurn(nullptr);
    benchmark::Shutdown();
    return 0;
}
