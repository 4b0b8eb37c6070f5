#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, runs all tests.
# Ends with where the time went: each phase and each test program (wall and processor time), the slowest compiles
# and the compiler cache's hits.
#
# Usage: scripts/test.sh  (no arguments)
# ZARVANE_TEST_BUILD names the build folder (build-test by default).
set -euo pipefail
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
case ${1-} in -h | --help) usage; exit 0 ;; esac
[ $# -eq 0 ] || { echo "$(basename "$0"): unexpected argument '$1'" >&2; usage >&2; exit 2; }
cd "$(dirname "$0")/.."

build=${ZARVANE_TEST_BUILD:-build-test}
summary=()
times_file=$(mktemp)
# Sets cpu to the processor seconds (user + system) of every process this script has started and waited for.
# `times` runs in this shell: in a pipeline or $(...) it would run in a subshell, which has no children.
read_cpu() {
    times > "$times_file"
    cpu=$(awk 'NR == 2 { split($0, f, /[ms ]+/); printf "%.1f", f[1] * 60 + f[2] + f[3] * 60 + f[4] }' \
            "$times_file")
}
minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }
read_cpu
phase_start=$SECONDS
phase_cpu=$cpu
# Records the wall and processor time of the phase that just ended.
phase_done() {
    read_cpu
    summary+=("$(printf '  %-28s %6d s wall %7s processor-min' "$1" $((SECONDS - phase_start)) \
            "$(minutes "$(awk -v a="$cpu" -v b="$phase_cpu" 'BEGIN { print a - b }')")")")
    phase_start=$SECONDS
    phase_cpu=$cpu
}
print_summary() {
    [ ${#summary[@]} -gt 0 ] || return 0
    read_cpu
    rm -f "$times_file"
    echo
    echo "Time by phase:"
    printf '%s\n' "${summary[@]}"
    printf '  %-28s %6d s wall %7s processor-min\n' total "$SECONDS" "$(minutes "$cpu")"
}
trap print_summary EXIT

bash scripts/setup.sh
phase_done install

# An unformatted file fails the run, but only at its end, after the tests have said what they have to say.
format_status=0
bash scripts/format.sh --check || format_status=$?
phase_done format

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVANE_SANITIZE=ON -DZARVANE_TESTS=ON \
        -DZARVANE_BENCH=OFF
phase_done configure

# The asset bundle first, as a phase of its own: generated, or copied from its cache outside the clone.
if ninja -C "$build" -t query assets > /dev/null 2>&1; then
    cmake --build "$build" --target assets
    phase_done bundle
fi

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
rm -rf "$build/test-times"
status=0
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure | tee "$build/ctest-output.log" || status=$?
phase_done tests
# Per program: ctest's wall time ("1/4 Test #1: kit_tests ......   Passed    0.35 sec"; a sharded program's shards
# added up) and the processor time its tests' timer wrote (tests/support/timed.sh).
summary+=("  test programs (wall s, processor-min):")
while read -r name wall cpu; do
    summary+=("$(printf '    %-26s %7.1f s %7.1f' "$name" "$wall" "$cpu")")
done < <(sed -nE 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\1 \2/p' "$build/ctest-output.log" |
        while read -r test secs; do
            times=$(cat "$build/test-times/$test" 2>/dev/null || echo "0 0")
            echo "$test $secs $times"
        done |
        awk '{ name = $1; sub(/_[0-9]+$/, "", name); wall[name] += $2; cpu[name] += $3 + $4 }
             END { for (n in wall) printf "%s %.1f %.1f\n", n, wall[n], cpu[n] / 60 }' | sort -k3 -rn)
[ "$status" -ne 0 ] || status=$format_status
exit "$status"
