#!/usr/bin/env bash
# Shared set-up for run.sh, test.sh and the benchmark scripts: installs the
# Debian packages that are missing (as root with apt-get; otherwise prints
# the command and stops) and builds framefuse in Release mode. Source it; it
# defines FF_ROOT and FF_BUILD.
set -euo pipefail

FF_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FF_BUILD="${FF_BUILD:-$FF_ROOT/build}"

# The build's and the tests' packages plus any given as arguments (the
# benchmarks add their timing tools).
ff_install_packages() {
    # freedroid-data and pingus-data: real game levels for the alignment
    # tests and the accuracy tools (about 17 MB together). libjs-leaflet:
    # the script the --zoomable page is shown with, copied next to it;
    # chromium: the browser the page's test opens it in.
    local wanted=(g++ cmake make pkg-config libgd-dev libpng-dev libjpeg-dev libfparser-dev libgtest-dev
                  libgif-dev libwebp-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
                  freedroid-data pingus-data libjs-leaflet chromium "$@")
    local missing=()
    local p
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "framefuse needs these Debian packages: ${missing[*]}" >&2
        echo "Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
        { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
}

ff_build() {
    local dir="${1:-$FF_BUILD}"
    shift || true
    cmake -S "$FF_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)" >/dev/null
}
