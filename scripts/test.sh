#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, runs all tests.
# Ends with where the time went: each phase, each test program, the slowest compiles and the compiler cache's hits.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZARVANE_TEST_BUILD:-build-test}
summary=()
phase_start=$SECONDS
# Records how long the phase that just ended took.
phase_done() {
    summary+=("$(printf '  %-28s %5d s' "$1" $((SECONDS - phase_start)))")
    phase_start=$SECONDS
}
print_summary() {
    [ ${#summary[@]} -gt 0 ] || return 0
    echo
    echo "Time by phase:"
    printf '%s\n' "${summary[@]}"
    printf '  %-28s %5d s\n' total "$SECONDS"
}
trap print_summary EXIT

bash scripts/setup.sh
phase_done install

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVANE_SANITIZE=ON -DZARVANE_TESTS=ON \
        -DZARVANE_BENCH=OFF
phase_done configure

# This build's own cache statistics and compile times, apart from any other build sharing the cache.
export CCACHE_STATSLOG="$PWD/$build/ccache-stats.log"
rm -f "$CCACHE_STATSLOG"
ninja_log="$build/.ninja_log"
log_lines=0
[ ! -f "$ninja_log" ] || log_lines=$(wc -l < "$ninja_log")
cmake --build "$build" -j "$(nproc)"
phase_done build

if [ -f "$ninja_log" ]; then
    # Entries this build appended (all of them if ninja rewrote its log).
    [ "$(wc -l < "$ninja_log")" -ge "$log_lines" ] || log_lines=0
    summary+=("  slowest build steps:")
    while read -r secs target; do
        summary+=("$(printf '    %-60s %5.1f s' "$target" "$secs")")
    done < <(tail -n +$((log_lines + 1)) "$ninja_log" | grep -v '^#' |
            awk '{ printf "%.1f %s\n", ($2 - $1) / 1000, $4 }' | sort -rn | head -5)
fi
if [ -f "$CCACHE_STATSLOG" ]; then
    hits=$(grep -cxE 'direct_cache_hit|preprocessed_cache_hit' "$CCACHE_STATSLOG" || true)
    misses=$(grep -cx 'cache_miss' "$CCACHE_STATSLOG" || true)
    total=$((hits + misses))
    rate=$(awk -v h="$hits" -v t="$total" 'BEGIN { printf "%.1f", t ? 100 * h / t : 0 }')
    summary+=("  compiler cache: $rate % hits ($hits of $total compiles)")
fi

# GL tests run headless on Mesa's software rasteriser; its shader cache stays outside the clone.
export LIBGL_ALWAYS_SOFTWARE=1
export EGL_PLATFORM=surfaceless
export MESA_SHADER_CACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/zarvane-mesa"
# Audio tests play into OpenAL Soft's null output, in real time, with no sound card.
export ALSOFT_DRIVERS=null
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure | tee "$build/ctest-output.log" || status=$?
phase_done tests
# ctest's own line per program: "1/4 Test #1: kit_tests ......   Passed    0.35 sec".
while read -r name secs; do
    summary+=("$(printf '    %-26s %7.1f s' "$name" "$secs")")
done < <(sed -nE 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\1 \2/p' "$build/ctest-output.log" | sort -k2 -rn)
exit "$status"
