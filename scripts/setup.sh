#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine: the packages the project needs, the
# build, and the stand-in data set in build/data. Safe to run again; it only does what is
# missing. Used by play.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
require_packages "${project_packages[@]}"

build=${MODE13_BUILD:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "$(nproc)"
