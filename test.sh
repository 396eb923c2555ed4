#!/usr/bin/env bash
# Installs what is missing, builds framefuse and runs every test.
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"
ff_install_packages
ff_build
cd "$FF_BUILD"
ctest --output-on-failure -j"$(nproc)"
