#!/usr/bin/env bash
# Installs what is missing, builds framefuse and runs it: on your arguments,
# or, with none, on a generated example scene (written to out/example/).
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"
ff_install_packages
ff_build
if [ $# -gt 0 ]; then
    exec "$FF_BUILD/framefuse" "$@"
fi
example="$FF_ROOT/out/example"
rm -rf "$example" && mkdir -p "$example"
"$FF_BUILD/scenegen" --out "$example" --frames 120 --width 320 --height 240 --seed 7 --path mixed >/dev/null
cd "$example"
"$FF_BUILD/framefuse" frame*.png > positions.txt
echo "framefuse merged 120 frames into $example/tile-0000.png (frame positions in positions.txt)"
