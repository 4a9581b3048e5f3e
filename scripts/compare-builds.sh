#!/usr/bin/env bash
# Plays the whole stand-in show with a clang build of mode13-tool and compares its
# per-position digests with the golden ones the default (g++) build keeps in
# tests/golden/digests.txt: the same data must give the same frames whatever compiled
# them. Builds in build-clang/ (installs clang when run as root, else names it).
#
#   scripts/compare-builds.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

require_packages "${project_packages[@]}" clang
build=build-clang
configure_and_build "$build" "${native_options[@]}" -DCMAKE_CXX_COMPILER=clang++ -DMODE13_BENCH=OFF --target mode13-tool
tool=$PWD/$build/mode13-tool
standin_data_dir compare "$tool"

(cd "$work/data" && "$tool" capture --digest) | sed -n 's/^digest //p' >"$work/clang.txt"
grep -v '^#' tests/golden/digests.txt >"$work/golden.txt"
if diff -u "$work/golden.txt" "$work/clang.txt" >"$work/diff.txt"; then
  echo "clang build: the same $(grep -c '^position' "$work/clang.txt") position digests as the golden ones"
else
  echo "clang build differs from the golden digests:"
  head -20 "$work/diff.txt"
  exit 1
fi
