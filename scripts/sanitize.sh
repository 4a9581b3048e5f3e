#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# (MODE13_SANITIZE=ON) in build-asan/ and plays the whole show once offline under them:
# a fresh stand-in data set, then the capture with a PNG every 700 refreshes and the
# whole sound track as WAV. Any sanitizer report, or a program ending other than
# normally, fails the run.
#
# With --thread it builds with ThreadSanitizer instead (MODE13_TSAN=ON, in build-tsan/)
# and plays the live show, whose show thread, audio callback and clock thread run side
# by side, for 30 s in a window of its own X server (Xvfb) twice: on SDL's dummy audio
# driver (the clock of the audio played) and with no audio device at all (the steady
# clock), Esc pressed at the end of each (MODE13_LIVE_SECONDS=N plays N s instead).
#
#   scripts/sanitize.sh                    the show
#   scripts/sanitize.sh --tests            the show, then every test suite under the sanitizers
#   scripts/sanitize.sh --thread [--tests] the live show under ThreadSanitizer (then the suites)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

run_tests=0
thread=0
for arg in "$@"; do
  case "$arg" in
    --tests) run_tests=1 ;;
    --thread) thread=1 ;;
    *) echo "usage: scripts/sanitize.sh [--thread] [--tests]" >&2; exit 2 ;;
  esac
done

# The project's own packages: the sanitizer runtimes come with g++.
require_packages "${project_packages[@]}"
if ((thread)); then require_packages xvfb xauth xdotool; fi   # the live show's own X server

if ((thread)); then
  build=build-tsan
  options=(-DMODE13_TSAN=ON -DMODE13_BENCH=OFF)
  programs=(mode13 mode13-tool)
else
  build=build-asan
  options=(-DMODE13_SANITIZE=ON)
  programs=(mode13-tool)
fi
if ((run_tests)); then programs=(); fi   # every target: the suites too
configure_and_build "$build" "${native_options[@]}" "${options[@]}" --target "${programs[@]}"

temp_work_dir sanitize --keep-on-failure
tool="$PWD/$build/mode13-tool"
status=0

# Every process writes its reports to a file of its own under $work/reports, so that a
# report from a program a test starts, whose output the test keeps to itself, is seen
# too. UndefinedBehaviorSanitizer stops at the first report; leaks are reported at exit.
mkdir -p "$work/reports"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}:log_path=$work/reports/asan"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}:log_path=$work/reports/ubsan"
export TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1}:log_path=$work/reports/tsan"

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
if ((thread)); then
  # Each run ends with the abort line; the first must stay on the audio clock, the second
  # must find no device.
  live_seconds=${MODE13_LIVE_SECONDS:-30}
  for run in "dummy:the audio clock (SDL's dummy driver)" "no-such-driver:the steady clock (no audio device)"; do
    driver=${run%%:*}
    what=${run#*:}
    log=live-$driver.log
    echo "the live show for $live_seconds s on $what"
    if step "$log.run" "$PWD" env SDL_AUDIODRIVER="$driver" \
        scripts/live-run.sh --log "$work/$log" "$live_seconds" "$work/data" "$PWD/$build/mode13"; then
      if ! grep -q 'vrenko party 98.8$' "$work/$log"; then
        echo "FAILED: the live show on $what did not end at its Esc; its output: $work/$log"
        status=1
      elif [ "$driver" = dummy ] && grep -q 'no audio device' "$work/$log"; then
        echo "FAILED: the dummy audio driver did not open; its output: $work/$log"
        status=1
      elif [ "$driver" != dummy ] && ! grep -q 'no audio device' "$work/$log"; then
        echo "FAILED: an audio device opened where none should; its output: $work/$log"
        status=1
      else
        echo "live on $what: clean ($(grep -o 'frames: [0-9]*' "$work/$log" | tail -1), $(tail -1 "$work/$log.run"))"
      fi
    fi
  done
else
  echo "the whole show, offline → $work/png, $work/show.wav"
  start=$(date +%s)
  if step capture.log "$work/data" "$tool" capture --png "$work/png" --every 700 --wav "$work/show.wav"; then
    frames=$(grep -o 'frames: [0-9]*' "$work/capture.log" | tail -1 || true)
    echo "show: clean (${frames:-frames: ?}, $(find "$work/png" -name '*.png' | wc -l) PNGs, $(($(date +%s) - start)) s)"
  fi
fi

if ((run_tests)); then
  echo "test suites under the sanitizers"
  touch "$work/.mark"
  rc=0
  (cd "$build" && ctest --output-on-failure -j "$(build_jobs)") >"$work/tests.log" 2>&1 || rc=$?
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

if [ "$status" -eq 0 ]; then echo "no sanitizer reports"; fi
exit "$status"
