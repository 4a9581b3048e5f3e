#!/usr/bin/env bash
# The web page against the native build, to the same refresh: `mode13-tool capture
# --esc-at T` on one pinned CPU, and index.html#tick=T in headless Chromium (the show on
# virtual time up to refresh T, web/bench_page.mjs), taken in turns so that both see the
# same load on the machine. Prints each run, then the ratio page/native of the best wall
# times, and of the CPU seconds of the thread the show runs on (native: the process;
# the page: its busiest browser thread), which a busy machine bends less.
#
#   bench/web_bench.sh [RUNS] [TICK]     RUNS turns, default 3; TICK default 27000
#
# Builds the native build (MODE13_BUILD, default build/) and the page (scripts/web.sh
# build: build-web/) first; the page's digest of refresh TICK must be the native one.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

runs=${1:-3}
tick=${2:-27000}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ && "$tick" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: bench/web_bench.sh [RUNS] [TICK]" >&2
  exit 2
fi

scripts/web.sh build >&2
build_native mode13-tool >&2
require_node
if [ ! -d web/node_modules/playwright-core ]; then (cd web && npm ci --silent) >&2; fi
standin_data_dir web-bench "$tool"
cpu=$(allowed_cpus 1)

# The native digest of refresh TICK, which the page must show.
(cd "$work/data" && "$tool" capture --refresh-digests "$work/refreshes.txt" --esc-at $((tick + 1)) >/dev/null 2>&1)
native_digest=$(awk -v t="$tick" '$1 == t { print $3 }' "$work/refreshes.txt")
if [ -z "$native_digest" ]; then
  echo "the native show did not reach refresh $tick" >&2
  exit 1
fi

TIMEFORMAT='%R %U %S'
for ((run = 1; run <= runs; ++run)); do
  native=$({ time (cd "$work/data" && taskset -c "$cpu" "$tool" capture --esc-at "$tick" >/dev/null 2>&1); } 2>&1)
  read -r wall user system <<<"$native"
  echo "native $wall $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')" >>"$work/times.txt"
  page=$(node web/bench_page.mjs build-web --tick "$tick" --runs 1 | head -n 1)
  # "run 1: S s cpu C s digest D"
  read -r _ _ wall _ _ busy _ _ digest <<<"$page"
  if [ "$digest" != "$native_digest" ]; then
    echo "the page's refresh $tick: '$page', native digest $native_digest" >&2
    exit 1
  fi
  echo "page $wall $busy" >>"$work/times.txt"
  awk -v n="$run" '{ a[NR] = $0 } END { split(a[NR - 1], x); split(a[NR], y)
    printf "run %d: native %.2f s (cpu %.2f s), page %.2f s (cpu %.2f s)\n", n, x[2], x[3], y[2], y[3] }' "$work/times.txt"
done

awk -v t="$tick" '
  function better(best, v) { return best == "" || v < best ? v : best }
  $1 == "native" { nw = better(nw, $2); nc = better(nc, $3) }
  $1 == "page" { pw = better(pw, $2); pc = better(pc, $3) }
  END {
    printf "refresh %d: native best %.2f s wall (cpu %.2f s), page best %.2f s wall (cpu %.2f s)\n", t, nw, nc, pw, pc
    printf "page/native: %.2fx wall, %.2fx cpu\n", pw / nw, pc / nc
  }' "$work/times.txt"
