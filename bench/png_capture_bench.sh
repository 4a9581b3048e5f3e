#!/usr/bin/env bash
# Times `mode13-tool capture --png DIR --every 1` of the whole show (a PNG of every
# refresh) on one core and on more, each run held with taskset to the first CORES of the
# CPUs the script may use, and prints each time and its share of the first run's time.
# PNG encoding dominates such a capture; the frames are encoded on one worker thread per
# core the process may use.
#
#   bench/png_capture_bench.sh [CORES...]     default: 1 4
#
# The build is MODE13_BUILD (default build/), built as scripts/setup.sh builds it
# (configured again when its options differ). The frames go to a temporary folder (about
# 1 GB for the whole show) that is removed after each run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

counts=("$@")
((${#counts[@]})) || counts=(1 4)
available=$(nproc)
for n in "${counts[@]}"; do
  if ! [[ "$n" =~ ^[0-9]+$ ]] || [ "$n" -lt 1 ] || [ "$n" -gt "$available" ]; then
    echo "usage: bench/png_capture_bench.sh [CORES...]  (each 1 to $available)" >&2
    exit 2
  fi
done

build_native mode13-tool
standin_data_dir png-bench "$tool"
rate=$(refresh_rate "$tool")

first=""
first_cores=""
for n in "${counts[@]}"; do
  rm -rf "$work/png"
  start=$(date +%s.%N)
  cpus=$(allowed_cpus "$n")
  (cd "$work/data" && taskset -c "$cpus" "$tool" capture --png "$work/png" --every 1 >/dev/null 2>&1)
  end=$(date +%s.%N)
  frames=$(find "$work/png" -name 'frame-*.png' | wc -l)
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  [ -n "$first" ] || { first=$seconds; first_cores=$n; }
  awk -v n="$n" -v s="$seconds" -v f="$frames" -v one="$first" -v c="$first_cores" -v rate="$rate" 'BEGIN {
    printf "%2d core%s: %6.2f s for %d PNG frames (%.0f frames a second, %.1fx real time), %.2f of the time on %d core%s\n",
           n, n == 1 ? " " : "s", s, f, f / s, f / rate / s, s / one, c, c == 1 ? "" : "s" }'
done
