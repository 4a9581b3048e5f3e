#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine: the packages the project needs, the
# build, and the stand-in data set in build/data. Safe to run again; it only does what is
# missing (and configures the build again when its options have changed). Used by play.sh
# and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

require_packages "${project_packages[@]}"
build_native
