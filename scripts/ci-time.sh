#!/usr/bin/env bash
# Measures what a CI run costs as the tree grows: .ci/run in a fresh clone of this checkout's last commit, pinned
# to two cores, first with empty caches (cold), then in a second fresh clone in another folder with the caches the
# first run filled (warm). Prints each run's wall time and processor time (user + system of every process of the
# run, which a busy machine inflates far less than the wall time), its phases and test programs, its cache hits and
# the machine's load.
#
# Usage: scripts/ci-time.sh [--busy] [--no-corpus] [CORES]
#
# CORES as taskset takes them, default 0,1. --busy runs two spinning processes pinned to the same cores throughout,
# as on a machine busy with other work. --no-corpus leaves the shared corpus out (a clone with nothing beside it):
# the corpus cases are skipped.
#
# Everything lives in a temporary folder (the clones, their compiler cache, the asset bundle's cache, Mesa's shader
# cache); the shared compiler cache is never touched. Logs stay there; the clones and caches are removed at the end.
set -euo pipefail
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
bad_argument() { echo "$(basename "$0"): $1" >&2; usage >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
busy=0
corpus=1
while [ $# -gt 0 ]; do
    case $1 in
        -h | --help) usage; exit 0 ;;
        --busy) busy=1 ;;
        --no-corpus) corpus=0 ;;
        -*) bad_argument "unknown option '$1'" ;;
        *) break ;;
    esac
    shift
done
[ $# -le 1 ] || bad_argument "unexpected argument '$2'"
cores=${1:-0,1}
# A core list as taskset takes it: numbers and ranges, comma-separated.
[[ $cores =~ ^[0-9]+(-[0-9]+(:[0-9]+)?)?(,[0-9]+(-[0-9]+(:[0-9]+)?)?)*$ ]] || bad_argument "not a list of cores: '$cores'"
commit=$(git -C "$root" rev-parse HEAD)
[ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] ||
    echo "note: uncommitted changes are not measured; the clones check out $commit"

work=$(mktemp -d /tmp/zarvane-ci-time.XXXXXX)
spinners=()
cleanup() {
    for pid in "${spinners[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    rm -rf "$work/cold" "$work/warm" "$work/cache"
}
trap cleanup EXIT
export CCACHE_DIR="$work/cache/ccache"
export XDG_CACHE_HOME="$work/cache"
unset CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_STATSLOG ZARVANE_BUNDLE_CACHE ZARVANE_CORPUS_DIR

load() { cut -d' ' -f1-3 /proc/loadavg; }
if [ "$busy" -eq 1 ]; then
    for _ in 1 2; do
        taskset -c "$cores" sh -c 'while :; do :; done' &
        spinners+=($!)
    done
fi

for run in cold warm; do
    clone="$work/$run/zarvane"
    git clone --quiet "$root" "$clone"
    git -C "$clone" checkout --quiet "$commit"
    # Tests find the shared corpus beside the checkout, as they do in CI.
    if [ "$corpus" -eq 1 ] && [ -d "$root/../shared" ]; then
        ln -s "$(cd "$root/../shared" && pwd -P)" "$work/$run/shared"
    fi
    echo "$run run: $clone on cores $cores$([ "$busy" -eq 0 ] || echo ' beside two busy processes')," \
            "load before $(load)"
    status=0
    # Wall time, and the processor time of the run's own processes (the spinners are not its children).
    TIMEFORMAT='%R %U %S'
    { time (cd "$clone" && taskset -c "$cores" .ci/run > "$work/$run.log" 2>&1); } \
            2> "$work/$run.time" || status=$?
    read -r wall user sys < "$work/$run.time"
    secs=${wall%.*}
    printf '%s run: %d min %02d s wall, %s processor-minutes (user %.0f s, system %.0f s), exit %d, load after %s\n' \
            "$run" $((secs / 60)) $((secs % 60)) "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f", (u + s) / 60 }')" \
            "$user" "$sys" "$status" "$(load)"
    sed -n '/^Time by phase:/,$p' "$work/$run.log"
    grep -E '^[0-9]+% tests passed|tests skipped|Skipped' "$work/$run.log" | tail -n 3 || true
    echo
    [ "$status" -eq 0 ] || { echo "the $run run failed; see $work/$run.log"; exit "$status"; }
done
echo "Logs: $work/cold.log $work/warm.log"
