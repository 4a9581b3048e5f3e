#!/usr/bin/env bash
# Sets everything up and plays the show on the stand-in data. Arguments go to mode13
# (for example -mjusica).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cd "${MODE13_BUILD:-build}/data"
exec ../mode13 "$@"
