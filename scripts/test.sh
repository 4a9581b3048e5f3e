#!/usr/bin/env bash
# Sets everything up and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cd "${MODE13_BUILD:-build}"
ctest --output-on-failure -j "$(nproc)"
