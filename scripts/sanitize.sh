#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# (MODE13_SANITIZE=ON) in build-asan/ and plays the whole show once offline under them:
# a fresh stand-in data set, then the capture with a PNG every 700 refreshes and the
# whole sound track as WAV. Any sanitizer report, or a program ending other than
# normally, fails the run.
#
#   scripts/sanitize.sh            the show
#   scripts/sanitize.sh --tests    the show, then every test suite under the sanitizers
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=0
for arg in "$@"; do
  case "$arg" in
    --tests) run_tests=1 ;;
    *) echo "usage: scripts/sanitize.sh [--tests]" >&2; exit 2 ;;
  esac
done

# The project's own packages: the sanitizer runtimes come with g++.
source scripts/packages.sh
require_packages "${project_packages[@]}"

build=build-asan
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODE13_SANITIZE=ON
fi
if ((run_tests)); then
  cmake --build "$build" -j "$(nproc)"
else
  cmake --build "$build" -j "$(nproc)" --target mode13-tool
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/mode13-sanitize-XXXXXX")
tool="$PWD/$build/mode13-tool"
status=0

# Every process writes its reports to a file of its own under $work/reports, so that a
# report from a program a test starts, whose output the test keeps to itself, is seen
# too. UndefinedBehaviorSanitizer stops at the first report; leaks are reported at exit.
mkdir -p "$work/reports"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}:log_path=$work/reports/asan"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}:log_path=$work/reports/ubsan"

# Fails when a sanitizer has written a report since the last look, and shows it.
reports_seen=0
check_reports() {
  local what=$1 n
  n=$(find "$work/reports" -type f | wc -l)
  if [ "$n" -gt "$reports_seen" ]; then
    echo "FAILED: $what: $((n - reports_seen)) sanitizer report(s) in $work/reports"
    find "$work/reports" -type f -newer "$work/.mark" -print0 2>/dev/null | xargs -0 -r grep -h -m3 -E 'ERROR:|runtime error:|SUMMARY:' | head -12
    reports_seen=$n
    status=1
    return 1
  fi
}

# Runs one program in DIR, its output in $work/LOG; fails on a report or a bad exit.
step() {
  local log=$1 dir=$2
  shift 2
  local rc=0
  touch "$work/.mark"
  (cd "$dir" && "$@") >"$work/$log" 2>&1 || rc=$?
  check_reports "$*" || return 1
  if [ "$rc" -ne 0 ]; then
    echo "FAILED: $* (exit $rc); its output: $work/$log"
    tail -5 "$work/$log"
    status=1
    return 1
  fi
}

echo "stand-in data set → $work/data"
step data.log "$work" "$tool" data "$work/data" || exit 1
echo "the whole show, offline → $work/png, $work/show.wav"
start=$(date +%s)
if step capture.log "$work/data" "$tool" capture --png "$work/png" --every 700 --wav "$work/show.wav"; then
  frames=$(grep -o 'frames: [0-9]*' "$work/capture.log" | tail -1 || true)
  echo "show: clean (${frames:-frames: ?}, $(find "$work/png" -name '*.png' | wc -l) PNGs, $(($(date +%s) - start)) s)"
fi

if ((run_tests)); then
  echo "test suites under the sanitizers"
  touch "$work/.mark"
  rc=0
  (cd "$build" && ctest --output-on-failure -j "$(nproc)") >"$work/tests.log" 2>&1 || rc=$?
  if check_reports "the test suites (and the programs they start)" && [ "$rc" -eq 0 ]; then
    echo "tests: clean ($(grep -E 'tests passed' "$work/tests.log" || echo 'see log'))"
  else
    if [ "$rc" -ne 0 ]; then
      echo "FAILED: the test suites; their output: $work/tests.log"
      grep -E '^\s+[0-9]+ - ' "$work/tests.log" | grep -v '(Skipped)' | head -10 || true
    fi
    status=1
  fi
fi

if [ "$status" -eq 0 ]; then
  rm -rf "$work"
  echo "no sanitizer reports"
fi
exit "$status"
