#!/usr/bin/env bash
# Builds one libFuzzer target of tools/fuzz/ with clang and runs it for a bounded time.
#   scripts/fuzz.sh TARGET [SECONDS] [libFuzzer flags...]
# The target's seeds (tools/fuzz/seeds/TARGET, when present) start its corpus; the corpus grows in
# the build folder, outside the clone's sources.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer flags...]}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))

bash scripts/setup.sh

build=${ZARVANE_FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DZARVANE_FUZZ=ON -DZARVANE_SANITIZE=OFF -DZARVANE_TESTS=OFF -DZARVANE_BENCH=OFF
cmake --build "$build" --target "$target" -j "${ZARVANE_JOBS:-3}"

corpus="$build/fuzz-corpus/$target"
mkdir -p "$corpus"
dirs=("$corpus")
[ -d "tools/fuzz/seeds/$target" ] && dirs+=("tools/fuzz/seeds/$target")
"$build/tools/fuzz/$target" -max_total_time="$seconds" "$@" "${dirs[@]}"
