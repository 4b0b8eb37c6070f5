#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing need; skips what is already there (through
# sudo unless run as root), and raises the compiler cache's size limit to 10 GiB where it is smaller.
#
# Usage: scripts/setup.sh  (no arguments)
set -euo pipefail
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
case ${1-} in -h | --help) usage; exit 0 ;; esac
[ $# -eq 0 ] || { echo "$(basename "$0"): unexpected argument '$1'" >&2; usage >&2; exit 2; }

packages=(
    build-essential cmake ninja-build ccache git pkg-config
    lld  # the linker: links the big test programs in a third of the default's time
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    nlohmann-json3-dev libstb-dev libcurl4-openssl-dev
    clang-14 libclang-rt-14-dev
    clang-format-14  # the tree's formatting, checked by the test command (scripts/format.sh)
    libegl-dev libgl-dev libopengl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libglvnd0
    libtinyobjloader-dev  # the OBJ benchmark's peer only
    libtinygltf-dev  # the glTF benchmark's peer only
    openssl python3  # certificates and the HTTPS server of the session tests
    libopenal-dev libsndfile1-dev  # the audio player: OpenAL Soft, and libsndfile decoding MP3
    libsdl2-dev libimgui-dev fonts-material-design-icons-iconfont fonts-nanum  # the game window and its UI
    xvfb xauth imagemagick libxtst6  # the end-to-end runs without a display: input (scripts/drive.py), screenshots
    libsdl2-ttf-dev  # text to image: SDL2_ttf with the NanumMyeongjo font (fonts-nanum above)
    # The asset bundle generator: models, rigs and terrain in Blender, pictures in Python, sounds and music
    blender python3-numpy python3-pil sox lame fluidsynth timgm6mb-soundfont
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The compiler cache lives outside the clone, in ccache's own folder, so every clone and build folder shares it. It
# must hold the sanitizer and the Release builds of several branches at once, or each CI run evicts what the next
# one needs; a smaller limit is raised (a larger one, or none, is kept).
want_gib=10
max_size=$(ccache --get-config max_size)
if awk -v s="$max_size" -v w="$want_gib" 'BEGIN {
        n = s + 0; u = substr(s, length(s)); if (u == "i") u = substr(s, length(s) - 1, 1)
        f = (u == "T") ? 1024 : (u == "G") ? 1 : (u == "M") ? 1 / 1024 : (u == "k" || u == "K") ? 1 / 1048576 : 1 / 1073741824
        exit !(n > 0 && n * f < w) }'; then
    ccache --max-size="${want_gib}G" >/dev/null
fi
