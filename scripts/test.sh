#!/usr/bin/env bash
# Sets everything up and runs every test: the native suites, then the web page in a real
# browser (scripts/web.sh build, then web/browser_test.mjs in headless Chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

scripts/setup.sh
build=${MODE13_BUILD:-build}
(cd "$build" && ctest --output-on-failure -j "$(build_jobs)")

scripts/web.sh build
require_node
(cd web && npm ci --no-audit --no-fund --loglevel=error)
node web/browser_test.mjs build-web "$build/mode13-tool" "$build/data"
node --test web/serve_test.mjs
