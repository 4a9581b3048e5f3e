#!/usr/bin/env bash
# Plays the live show in a window of its own X server (Xvfb, no GPU: GL is Mesa's software
# rasteriser) and presses Esc in its window after SECONDS of show. Prints what the
# process's threads used, together, in the seconds between the window's appearance and
# the Esc:
#
#   live: 20.0 s of show, 3.41 s of CPU = 0.17 of one core
#
# and ends with the program's exit status (1 if its window never appeared).
#
#   scripts/live-run.sh [--log FILE] [--screenshot FILE] SECONDS DATA_DIR PROGRAM [ARG...]
#
# PROGRAM runs in DATA_DIR with the environment it is given (SDL_AUDIODRIVER, say); its
# output goes to FILE (default: discarded). --screenshot writes the X screen as PNG just
# before the Esc, with the window's place on it in FILE.geometry ("W H X Y"). The screen
# is 1280x1024, so the window opens at its default size, 960x720.
set -euo pipefail

log=/dev/null
screenshot=
while (($#)); do
  case "$1" in
    --log) log=$2; shift 2 ;;
    --screenshot) screenshot=$2; shift 2 ;;
    *) break ;;
  esac
done
if (($# < 3)) || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/live-run.sh [--log FILE] [--screenshot FILE] SECONDS DATA_DIR PROGRAM [ARG...]" >&2
  exit 2
fi

if [ -z "${MODE13_LIVE_RUN_INSIDE:-}" ]; then
  source "$(dirname "$0")/lib.sh"
  require_packages xvfb xauth xdotool
  args=(--log "$log")
  if [ -n "$screenshot" ]; then
    require_packages imagemagick
    args+=(--screenshot "$screenshot")
  fi
  MODE13_LIVE_RUN_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "${args[@]}" "$@"
fi

seconds=$1
dir=$2
shift 2

(cd "$dir" && exec "$@") >"$log" 2>&1 &
pid=$!

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0; }

# The start-up (tables, scenes) comes first; the window opens with the show.
window=$(timeout 300 xdotool search --sync --onlyvisible --name '^mode13$' 2>/dev/null | head -1 || true)
if [ -z "$window" ]; then
  echo "live: the window never appeared; the program's output is in $log" >&2
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 1
fi
start=$(date +%s.%N)
ticks_before=$(cpu_ticks)
sleep "$seconds"
ticks_after=$(cpu_ticks)
end=$(date +%s.%N)
if [ -n "$screenshot" ]; then
  import -window root "$screenshot"
  xdotool getwindowgeometry --shell "$window" | awk -F= '
    /^WIDTH/ { w = $2 } /^HEIGHT/ { h = $2 } /^X/ { x = $2 } /^Y/ { y = $2 }
    END { print w, h, x, y }' >"$screenshot.geometry"
fi
xdotool key --window "$window" Escape 2>/dev/null || true   # the show may have ended by itself
status=0
wait "$pid" || status=$?

awk -v a="$ticks_before" -v b="$ticks_after" -v s="$start" -v e="$end" -v hz="$(getconf CLK_TCK)" 'BEGIN {
  cpu = (b - a) / hz
  printf "live: %.1f s of show, %.2f s of CPU = %.2f of one core\n", e - s, cpu, cpu / (e - s) }'
exit "$status"
