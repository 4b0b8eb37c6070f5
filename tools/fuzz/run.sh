#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 (outside the CMake build) and runs each for a bounded
# time, seeded from the shared corpus in place.
# Usage: tools/fuzz/run.sh [seconds per target, 60] [targets: image datauri trackname gltf]
# Crashes land in build-fuzz/artifacts/; each one found becomes a fixture in tools/fuzz/crashes/
# (named after its target), which the replay test runs with the seeds.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
targets=" ${*:-image datauri trackname gltf} "
want() { [[ "$targets" == *" $1 "* ]]; }
out=build-fuzz
corpus=${ZARVANE_CORPUS_DIR:-$PWD/../shared/corpus}
mkdir -p "$out/artifacts" "$out/work/image" "$out/work/datauri" "$out/work/trackname" "$out/work/gltf" \
    "$out/seeds/datauri"

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -DZARVANE_FUZZ_ENTRY -Isrc -Itools/fuzz)
want image && clang++-14 "${flags[@]}" tools/fuzz/ImageFuzz.cpp src/platform/ImageDecoder.cpp \
    -o "$out/image_fuzz"
want datauri && clang++-14 "${flags[@]}" tools/fuzz/DataUriFuzz.cpp \
    src/lib3d/loaders/detail/TextCodec.cpp -o "$out/datauri_fuzz"
want trackname && clang++-14 "${flags[@]}" tools/fuzz/TrackNameFuzz.cpp \
    src/lib3d/animation/detail/TrackNameMatcher.cpp -o "$out/trackname_fuzz"

# The glTF target links the loaders and everything below them: built through CMake with clang,
# the libraries instrumented as well.
if want gltf; then
    cmake -S . -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DZARVANE_FUZZ=ON -DZARVANE_SANITIZE=OFF -DZARVANE_TESTS=OFF -DZARVANE_BENCH=OFF > /dev/null
    cmake --build "$out/cmake" --target gltf_fuzz -j "${ZARVANE_JOBS:-3}"
    cp "$out/cmake/tools/fuzz/gltf_fuzz" "$out/gltf_fuzz"
fi

# Data-URI seeds: the data URIs written in the corpus's glTF documents, one per file.
n=0
while IFS= read -r uri; do
    n=$((n + 1))
    printf '%s' "$uri" > "$out/seeds/datauri/$n"
done < <(grep -rhoE '"data:[^"]{0,4096}"' --include='*.gltf' "$corpus" | tr -d '"' | sort -u)

run() {
    local target=$1; shift
    want "$target" || return 0
    "$out/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$out/artifacts/${target}-" -print_final_stats=1 \
        "$out/work/$target" "$@" tools/fuzz/crashes 2>&1 | tail -n 15
}
run image "$corpus/images/pngsuite/png" "$corpus/images/jpeg"
run datauri "$out/seeds/datauri"
run trackname -max_len=200 tools/fuzz/seeds/trackname
# glTF seeds: the validator's malformed files, the edge documents and a few small sample models.
run gltf -max_len=65536 "$corpus/gltf-invalid" "$corpus/gltf-edge" "$corpus/gltf/Box" \
    "$corpus/gltf/BoxInterleaved" "$corpus/gltf/SimpleSparseAccessor" "$corpus/gltf/SimpleSkin" \
    "$corpus/gltf/AnimatedTriangle" "$corpus/gltf/MultipleScenes" "$corpus/gltf/Cameras"
