#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${ZARVANE_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVANE_SANITIZE=OFF -DZARVANE_BENCH=ON
cmake --build "$build" -j "$(nproc)"

# Until the game window exists, the most complete program is the math benchmark.
exec "$build/bench/math_bench"
