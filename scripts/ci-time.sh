#!/usr/bin/env bash
# Measures what a CI run costs as the tree grows: .ci/run in a fresh clone of this checkout's last commit, pinned
# to two cores, first with an empty compiler cache (cold), then in a second fresh clone in another folder with the
# cache the first run filled (warm). Prints each run's wall time, phases and cache hit rate, and the machine's load.
#
#   scripts/ci-time.sh [CORES]    CORES as taskset takes them, default 0,1
#
# Everything lives in a temporary folder (the clones, their compiler cache, Mesa's shader cache); the shared
# compiler cache is never touched. Logs stay there; the clones and caches are removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=${1:-0,1}
commit=$(git -C "$root" rev-parse HEAD)
[ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] ||
    echo "note: uncommitted changes are not measured; the clones check out $commit"

work=$(mktemp -d /tmp/zarvane-ci-time.XXXXXX)
cleanup() { rm -rf "$work/cold" "$work/warm" "$work/cache"; }
trap cleanup EXIT
export CCACHE_DIR="$work/cache/ccache"
export XDG_CACHE_HOME="$work/cache"
unset CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_STATSLOG

load() { cut -d' ' -f1-3 /proc/loadavg; }

for run in cold warm; do
    clone="$work/$run/zarvane"
    git clone --quiet "$root" "$clone"
    git -C "$clone" checkout --quiet "$commit"
    # Tests find the shared corpus beside the checkout, as they do in CI.
    if [ -d "$root/../shared" ]; then
        ln -s "$(cd "$root/../shared" && pwd -P)" "$work/$run/shared"
    fi
    echo "$run run: $clone on cores $cores, load before $(load)"
    status=0
    # Wall time, and the processor time the run's processes used (which a busy machine inflates far less).
    TIMEFORMAT='%R %U %S'
    { time (cd "$clone" && taskset -c "$cores" .ci/run > "$work/$run.log" 2>&1); } \
            2> "$work/$run.time" || status=$?
    read -r wall user sys < "$work/$run.time"
    secs=${wall%.*}
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", u + s }')
    printf '%s run: %d min %02d s wall, %d min %02d s processor time, exit %d, load after %s\n' "$run" \
            $((secs / 60)) $((secs % 60)) $((cpu / 60)) $((cpu % 60)) "$status" "$(load)"
    sed -n '/^Time by phase:/,$p' "$work/$run.log"
    echo
    [ "$status" -eq 0 ] || { echo "the $run run failed; see $work/$run.log"; exit "$status"; }
done
echo "Logs: $work/cold.log $work/warm.log"
