#!/usr/bin/env bash
# Builds the fuzz targets of the readers of outside files (packed blocks, PCX pictures
# and textures, 3DS meshes, the point sets and scenes drawn from them, XM tunes) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, writes their seed corpus, and runs every
# target for SECONDS seconds (default 60), all at once.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 10 mesh xm
#
# Targets: unpack pcx texture mesh points scene xm. The corpus each run finds is kept in
# build-fuzz/fuzz-corpus/TARGET and grows from run to run; an input that crashes, leaks,
# breaks an invariant or hangs goes to build-fuzz/fuzz-findings/TARGET/ (emptied at the
# start of each run), and the script then exits with status 1. Replay one with: build-fuzz/TARGET_fuzz FILE
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
shift $(($# > 0 ? 1 : 0))
all_targets=(unpack pcx texture mesh points scene xm)
targets=("$@")
if ((${#targets[@]} == 0)); then targets=("${all_targets[@]}"); fi
for t in "${targets[@]}"; do
  case " ${all_targets[*]} " in
    *" $t "*) ;;
    *) echo "unknown target '$t' (one of: ${all_targets[*]})" >&2; exit 2 ;;
  esac
done

# clang and its runtimes are needed here only, so the project's set-up does not install them.
require_packages clang libclang-rt-14-dev "${project_packages[@]}"
build=build-fuzz
configure_and_build "$build" "${native_options[@]}" -DCMAKE_CXX_COMPILER=clang++ \
  -DMODE13_FUZZ=ON -DMODE13_SANITIZE=ON -DMODE13_BENCH=OFF --target fuzz

rm -rf "$build/fuzz-seeds"
"$build/mode13-fuzz-seeds" "$build/fuzz-seeds"

# Inputs longer than these only slow a target down: every code path of its reader is
# reached with less.
declare -A max_len=([unpack]=20000 [pcx]=20000 [texture]=20000 [mesh]=4096 [points]=4096 [scene]=512 [xm]=8192)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  findings="$build/fuzz-findings/$t"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  echo "fuzzing $t for $seconds s (log: $build/fuzz-findings/$t.log)"
  "$build/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$build/fuzz-seeds/$t" >"$build/fuzz-findings/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-findings/$t.log" | grep -o '[0-9]*$' || true)
  found=$(find "$build/fuzz-findings/$t" -type f ! -name 'slow-unit-*' | sort)
  if [ "$rc" -ne 0 ] || [ -n "$found" ]; then
    status=1
    echo "$t: FOUND A PROBLEM (exit $rc) — see $build/fuzz-findings/$t.log"
    grep -m1 -E 'ERROR: |runtime error:|fuzz invariant broken|SUMMARY: ' "$build/fuzz-findings/$t.log" || true
    if [ -n "$found" ]; then echo "$found"; fi
  else
    echo "$t: clean, ${runs:-?} runs, corpus $(find "$build/fuzz-corpus/$t" -type f | wc -l) inputs"
  fi
done
exit "$status"
