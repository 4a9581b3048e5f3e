#!/usr/bin/env bash
# Times the whole show played offline on one core: `mode13-tool capture` with no sinks on
# a fresh stand-in data set, held with taskset to the first CPU the script may use, and
# prints the show's frames per second of wall time (the frames the show reports at its end
# over the seconds the run took) and the ratio to real time. Uses hyperfine when it is
# installed (several runs, mean time), else one run under the shell's `time`.
#
#   bench/show_bench.sh [RUNS]       RUNS for hyperfine, default 5
#
# The build is MODE13_BUILD (default build/), built as scripts/setup.sh builds it
# (configured again when its options differ); MODE13_TOOL=PATH times another mode13-tool
# instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

runs=${1:-5}
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ]; then
  echo "usage: bench/show_bench.sh [RUNS]" >&2
  exit 2
fi

if [ -n "${MODE13_TOOL:-}" ]; then tool=$(realpath "$MODE13_TOOL"); else build_native mode13-tool; fi
standin_data_dir show-bench "$tool"
cpu=$(allowed_cpus 1)

# One plain run first: it checks the show ends normally and gives its frame count.
(cd "$work/data" && taskset -c "$cpu" "$tool" capture) >"$work/show.log" 2>&1
frames=$(grep -o 'frames: [0-9]*' "$work/show.log" | tail -1 | grep -o '[0-9]*$' || true)
if [ -z "$frames" ]; then
  echo "the show did not report its frames; its output is:" >&2
  tail -5 "$work/show.log" >&2
  exit 1
fi

if command -v hyperfine >/dev/null 2>&1; then
  hyperfine --warmup 1 --runs "$runs" --export-json "$work/times.json" \
    "cd '$work/data' && taskset -c '$cpu' '$tool' capture >/dev/null 2>&1"
  seconds=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][0]['mean'])" "$work/times.json")
else
  TIMEFORMAT=%3R
  seconds=$({ time (cd "$work/data" && taskset -c "$cpu" "$tool" capture >/dev/null 2>&1); } 2>&1)
fi

# A mode13-tool from before the facts verb times as well; only the ratio to real time is
# left out.
rate=$(refresh_rate "$tool" 2>/dev/null || true)
awk -v f="$frames" -v s="$seconds" -v hz="$rate" 'BEGIN {
  printf "whole show on one core: %d frames in %.3f s wall = %.0f frames per second", f, s, f / s
  if (hz) printf " (%.1f times real time at %d Hz)", f / s / hz, hz
  printf "\n" }'
