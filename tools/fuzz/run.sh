#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 (outside the CMake build, into build-fuzz/) and runs each
# for a bounded time, seeded from the shared corpus in place (ZARVANE_CORPUS_DIR, else ../shared/corpus).
# Crashes land in build-fuzz/artifacts/; each one found becomes a fixture in tools/fuzz/crashes/
# (named after its target), which the replay test runs with the seeds.
#
# Usage: tools/fuzz/run.sh [SECONDS [TARGETS]]
#   SECONDS  how long each target runs (60 by default)
#   TARGETS  the targets to run, one argument, space-separated (all by default):
#            image datauri trackname json obj mtl gltf ui
# ZARVANE_FUZZ_JOBS is how many compiles run at a time (2 by default).
set -euo pipefail
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
bad_argument() { echo "$(basename "$0"): $1" >&2; usage >&2; exit 2; }
case ${1-} in -h | --help) usage; exit 0 ;; esac
[ $# -le 2 ] || bad_argument "unexpected argument '$3'"
all_targets="image datauri trackname json obj mtl gltf ui"
seconds=${1:-60}
targets=${2:-$all_targets}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || bad_argument "not a number of seconds: '$seconds'"
for target in $targets; do
    [[ " $all_targets " == *" $target "* ]] || bad_argument "unknown target '$target'"
done
cd "$(dirname "$0")/../.."
# Compiles at a time (the machine may be shared).
jobs=${ZARVANE_FUZZ_JOBS:-2}
out=build-fuzz
corpus=${ZARVANE_CORPUS_DIR:-$PWD/../shared/corpus}
mkdir -p "$out/artifacts" "$out/work/image" "$out/work/datauri" "$out/work/trackname" \
    "$out/seeds/datauri" "$out/work/json" "$out/work/obj" "$out/work/mtl" "$out/work/gltf" "$out/work/ui" "$out/objects" \
    "$out/app-objects"

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -DZARVANE_FUZZ_ENTRY -Isrc -Itools/fuzz)
clang++-14 "${flags[@]}" tools/fuzz/ImageFuzz.cpp src/platform/ImageDecoder.cpp -o "$out/image_fuzz"
clang++-14 "${flags[@]}" tools/fuzz/DataUriFuzz.cpp src/lib3d/loaders/detail/TextCodec.cpp src/kit/Utf8.cpp \
    -o "$out/datauri_fuzz"
clang++-14 "${flags[@]}" tools/fuzz/TrackNameFuzz.cpp src/lib3d/animation/detail/TrackNameMatcher.cpp \
    -o "$out/trackname_fuzz"
clang++-14 "${flags[@]}" tools/fuzz/JsonFuzz.cpp src/kit/Json.cpp src/kit/Value.cpp src/kit/Utf8.cpp \
    src/kit/NumberText.cpp src/kit/OrderedMap.cpp -o "$out/json_fuzz"

# The OBJ, MTL and glTF targets stand on the loaders and everything below them: those sources are
# compiled once into objects (two at a time), then linked into each target. clang 14 cannot emit
# the function-type checks for coroutines that also carry the fuzzer's coverage ("Cannot represent
# a difference across sections"), so these objects go without that one check.
lib_flags=("${flags[@]}" -fno-sanitize=function)
# The shader chunk library's GLSL texts, embedded as the build embeds them.
chunks=$(find src/lib3d/renderers/shaders/chunks src/lib3d/renderers/shaders/lib -name '*.glsl' | sort |
    paste -sd ';' -)
cmake -DOUTPUT="$out/EmbeddedChunks.cpp" "-DSOURCES=$chunks" -P cmake/EmbedShaderChunks.cmake
# The GL plugin's library, which only the UI input target opens (its app's GL context).
clang-14 -O1 -shared -fPIC -fvisibility=hidden src/gl/plugin/library/kestovan_gl_plugin.c -pthread \
    -o "$out/libkestovan_gl_plugin.so"
printf '#include "gl/plugin/PluginLibraryPath.h"\nconst char* const zgl::kPluginLibraryPath = "%s";\nconst char* const zgl::kPluginLibraryName = "libkestovan_gl_plugin.so";\nconst char* const zgl::kPluginInstallDir = "";\n' \
    "$PWD/$out/libkestovan_gl_plugin.so" > "$out/PluginLibraryBuildPath.new"
# Rewritten only when it changes, so its object is not compiled again on every run.
cmp -s "$out/PluginLibraryBuildPath.new" "$out/PluginLibraryBuildPath.cpp" ||
    mv "$out/PluginLibraryBuildPath.new" "$out/PluginLibraryBuildPath.cpp"
{ find src/kit src/gl src/lib3d src/platform -name '*.cpp' | sort; echo "$out/EmbeddedChunks.cpp";
  echo "$out/PluginLibraryBuildPath.cpp"; } > "$out/library-sources"
# Compiles the sources listed in $1 into objects in the folder $2, each only when it changed.
compile_objects() {
    xargs -P "$jobs" -I{} sh -c 'o="$1/$(echo "$2" | tr / _).o"; [ "$o" -nt "$2" ] ||
        clang++-14 $0 -c "$2" -o "$o"' "${lib_flags[*]}" "$2" {} < "$1"
}
compile_objects "$out/library-sources" "$out/objects"
# The platform layers below the loaders bring their system libraries (HTTP, audio, text images).
libs=(-lcurl -lEGL -lSDL2_ttf -lSDL2 -lsndfile -lopenal -ldl -pthread)
clang++-14 "${lib_flags[@]}" tools/fuzz/ObjFuzz.cpp "$out"/objects/*.o "${libs[@]}" -o "$out/obj_fuzz"
clang++-14 "${lib_flags[@]}" tools/fuzz/MtlFuzz.cpp "$out"/objects/*.o "${libs[@]}" -o "$out/mtl_fuzz"
clang++-14 "${lib_flags[@]}" tools/fuzz/GltfFuzz.cpp "$out"/objects/*.o "${libs[@]}" -o "$out/gltf_fuzz"

# The UI input target drives a headless app: the engine, the effects and the app (the program's
# own source aside) over the library objects, with ImGui and SDL; it draws on Mesa's software
# rasteriser.
if [[ " $targets " == *" ui "* ]]; then
    # shellcheck disable=SC2207
    lib_flags+=(-isystem /usr/include/imgui $(sdl2-config --cflags))
    find src/engine src/effects src/app -name '*.cpp' ! -name Program.cpp | sort > "$out/app-sources"
    compile_objects "$out/app-sources" "$out/app-objects"
    clang++-14 "${lib_flags[@]}" tools/fuzz/UiFuzz.cpp "$out"/app-objects/*.o "$out"/objects/*.o \
        "${libs[@]}" -limgui -lstb -lOpenGL -o "$out/ui_fuzz"
fi

# Data-URI seeds: the data URIs written in the corpus's glTF documents, one per file.
n=0
while IFS= read -r uri; do
    n=$((n + 1))
    printf '%s' "$uri" > "$out/seeds/datauri/$n"
done < <(grep -rhoE '"data:[^"]{0,4096}"' --include='*.gltf' "$corpus" | tr -d '"' | sort -u)

run() {
    local target=$1; shift
    [[ " $targets " == *" $target "* ]] || return 0
    "$out/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$out/artifacts/${target}-" -print_final_stats=1 \
        "$out/work/$target" "$@" tools/fuzz/crashes 2>&1 | tail -n 15
}
run image "$corpus/images/pngsuite/png" "$corpus/images/jpeg"
run datauri "$out/seeds/datauri"
run trackname -max_len=200 tools/fuzz/seeds/trackname
# JSON seeds: the corpus's glTF documents (the edge and malformed ones too) and the hand-made texts.
run json -max_len=65536 "$corpus/gltf-edge" "$corpus/gltf-invalid" "$corpus/gltf/Box" \
    "$corpus/gltf/AnimatedTriangle" tools/fuzz/seeds/json
# OBJ and MTL seeds: the corpus's files in place (the folders hold their textures too; the
# fuzzer reads them as text like any other input).
run obj "$corpus/obj"
run mtl "$corpus/obj"
# glTF seeds: the validator's malformed files, the edge documents and a few small sample models.
run gltf -max_len=65536 "$corpus/gltf-invalid" "$corpus/gltf-edge" "$corpus/gltf/Box" \
    "$corpus/gltf/BoxInterleaved" "$corpus/gltf/SimpleSparseAccessor" "$corpus/gltf/SimpleSkin" \
    "$corpus/gltf/AnimatedTriangle" "$corpus/gltf/MultipleScenes" "$corpus/gltf/Cameras" \
    "$corpus/gltf/TextureTransformTest/glTF" "$corpus/gltf/BoxTextured/glTF-pbrSpecularGlossiness" \
    "$corpus/gltf/LightsPunctualLamp/glTF" tools/fuzz/seeds/gltf
# UI input: the hand-made sequences, over slow frames on a headless app.
LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless ALSOFT_DRIVERS=null LP_NUM_THREADS=0 \
    run ui -max_len=4096 tools/fuzz/seeds/ui
