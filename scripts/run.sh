#!/usr/bin/env bash
# Installs what is missing, builds the game and its asset bundle and runs the game. Without a display it runs the
# game under a virtual X server, presses Begin, clicks the first-run tips away, saves a screenshot of the world and
# prints the screenshot's path.
#
# Usage: scripts/run.sh  (no arguments)
# ZARVANE_BUILD names the build folder (build by default); ZARVANE_DRIVE_SECONDS is how long the world may load
# before the screenshot (60 by default).
set -euo pipefail
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
case ${1-} in -h | --help) usage; exit 0 ;; esac
[ $# -eq 0 ] || { echo "$(basename "$0"): unexpected argument '$1'" >&2; usage >&2; exit 2; }
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${ZARVANE_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVANE_SANITIZE=OFF -DZARVANE_TESTS=OFF \
        -DZARVANE_BENCH=OFF
targets=(zarvane)
# The asset bundle, when the tree has its generator.
if cmake --build "$build" --target help | grep -q '^assets:'; then
    targets+=(assets)
fi
# The bundle's contact sheet (every model and the terrain drawn headless into one PNG), for a person to look at.
if cmake --build "$build" --target help | grep -q '^contact-sheet:'; then
    targets+=(contact-sheet)
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

build=$(cd "$build" && pwd)
game="$build/zarvane" # finds the bundle beside it, in $build/bundle

if [ -n "${DISPLAY:-}" ]; then
    exec "$game"
fi

# Without a display: a virtual X server, and the driver plays the opening (Begin, the first-run tips) and takes a
# screenshot in the world. Preferences go to a fresh file, so every run is a first run.
shot="$build/zarvane-screenshot.png"
prefs=$(mktemp -d)
trap 'rm -rf "$prefs"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null ZARVANE_PREFERENCES="$prefs/preferences.json"
xvfb-run -a -s "-screen 0 1440x900x24" /usr/bin/python3 scripts/drive.py "$game" "$shot" \
        --seconds "${ZARVANE_DRIVE_SECONDS:-60}"
echo "screenshot: $shot"
if [ -f "$build/bundle-contact-sheet.png" ]; then
    echo "contact sheet: $build/bundle-contact-sheet.png"
fi
