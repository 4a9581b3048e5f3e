#!/usr/bin/env bash
# The live window driven as a user would: mode13 in an X server of its own (Xvfb, a
# 1280x1024 screen) with keys sent by xdotool, on the stand-in data.
#   - F12 and Print Screen write the refresh on screen, byte for byte the PNG that
#     `mode13-tool capture --png` writes for that refresh;
#   - P and Pause pause and resume: shots taken while paused are one refresh, and the
#     report counts only the refreshes played;
#   - while paused (one frame, never drawn again for itself) the window shows it after
#     fullscreen, back, and being unmapped and mapped again;
#   - a scale larger than the screen opens the largest window that fits, and says so;
#   - F11 toggles fullscreen;
#   - --from 93 goes live at position 93, its frames those of a whole run;
#   - Esc while paused ends the show.
#
#   tests/live_test.sh BUILD_DIR
#
# Exits 77 (skipped) where Xvfb, xdotool or ImageMagick cannot be had.
set -uo pipefail

if (($# != 1)); then
  echo "usage: tests/live_test.sh BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
skipped=77

if [ -z "${MODE13_LIVE_TEST_INSIDE:-}" ]; then
  source "$(dirname "$0")/../scripts/packages.sh"
  if ! (require_packages xvfb xauth xdotool imagemagick) >/dev/null 2>&1; then
    echo "skipped: Xvfb, xauth, xdotool or ImageMagick is missing"
    exit "$skipped"
  fi
  MODE13_LIVE_TEST_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

show=$build/mode13
tool=$build/mode13-tool
data=$build/data
rate=$("$tool" facts | awk '$1 == "refresh-rate" { print $2 }')
work=$(mktemp -d "${TMPDIR:-/tmp}/mode13-live-test-XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

now() { date +%s.%N; }

# start_show NAME ARG...: mode13 with ARG in $work, its output in $work/NAME.out and
# NAME.err; sets pid, and window (empty when none appeared within the generous limit).
start_show() {
  local name=$1
  shift
  (cd "$work" && exec "$show" --data "$data" "$@") >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  window=$(timeout 120 xdotool search --sync --onlyvisible --name '^mode13$' 2>/dev/null | head -1 || true)
}

key() { xdotool key --window "$window" "$1" 2>/dev/null; }

# end_show NAME: Esc, then the exit status must be 0.
end_show() {
  key Escape
  local status=0
  wait "$pid" || status=$?
  ((status == 0)) || fail "$1: mode13 ended with status $status: $(tail -3 "$work/$1.err")"
}

# window_picture FILE: the window's picture on the X screen, sampled at the centre of
# each screen pixel's place in its 4:3 letterbox, as a 320x200 PNG.
window_picture() {
  local w h x y aw ah
  read -r w h x y < <(xdotool getwindowgeometry --shell "$window" | awk -F= '
    /^WIDTH/ { w = $2 } /^HEIGHT/ { h = $2 } /^X/ { x = $2 } /^Y/ { y = $2 } END { print w, h, x, y }')
  if ((w * 240 > h * 320)); then aw=$((h * 320 / 240)) ah=$h; else aw=$w ah=$((w * 240 / 320)); fi
  import -window root "$work/root.png"
  convert "$work/root.png" -crop "${aw}x${ah}+$((x + (w - aw) / 2))+$((y + (h - ah) / 2))" +repage \
    -sample '320x200!' "$1"
}

# same_picture NAME PICTURE PNG: the window's PICTURE is the frame of screenshot PNG.
same_picture() {
  local diff
  diff=$(compare -metric AE "$2" "$3" null: 2>&1 || true)
  [ "${diff%% *}" = 0 ] || fail "$1: the window does not show the frame of $3 ($diff pixels differ)"
}

# The files the screenshot lines of NAME name, in order.
shots() { sed -n 's/^mode13: screenshot //p' "$work/$1.err"; }
tick_of() { local base=${1##*/mode13-}; echo "${base%.png}"; }

# same_as_capture NAME FILE...: each screenshot equals the capture's PNG of its refresh.
same_as_capture() {
  local name=$1 ticks= last=0 file tick
  shift
  for file in "$@"; do
    tick=$(tick_of "$file")
    ticks+=${ticks:+,}$tick
    ((tick > last)) && last=$tick
  done
  (cd "$data" && "$tool" capture --png "$work/$name-capture" --ticks "$ticks" --esc-at $((last + 1))) >/dev/null 2>&1
  for file in "$@"; do
    tick=$(tick_of "$file")
    cmp -s "$file" "$(printf '%s/%s-capture/frame-%06d.png' "$work" "$name" "$tick")" ||
      fail "$name: $file is not the capture's refresh $tick"
  done
}

# given_one_more_try NAME RUN: RUN 1, and RUN 2 when the first failed, its failures then
# forgotten (for runs that meet the whole run's frames only while the machine keeps up).
given_one_more_try() {
  local name=$1 run=$2 before=$failures
  "$run" 1
  if ((failures > before)); then
    echo "$name: trying once more" >&2
    failures=$before
    "$run" 2
  fi
}

if [ ! -x "$show" ] || [ ! -d "$data" ]; then
  echo "no mode13 or stand-in data under $build" >&2
  exit 1
fi

# ---------------------------------------------------------------------------------------
# Screenshots, pause, and the scale that does not fit

# On the device's clock (SDL's dummy device plays to nowhere, in time), so that the pause
# holds a device; the start below runs on whatever the machine has. Its first shot is a
# whole run's frame only while the machine keeps up (the titles step once per frame
# drawn), and its waits for the window manager's work are short: a run that failed on a
# machine busy with something else is given one more try.
keys_run() {
  local name=keys$1
  mkdir "$work/$name-shots"
  SDL_AUDIODRIVER=dummy start_show "$name" --screenshots "$work/$name-shots" --scale 16
  if [ -z "$window" ]; then
    fail "keys: the window never appeared: $(tail -3 "$work/$name.err")"
  else
    shown=$(now)
    grep -q '^mode13: scale 16 is larger than the 1280x1024 desktop; the window opens at scale 4$' "$work/$name.err" ||
      fail "keys: no line saying the scale was lowered"
    size() { xdotool getwindowgeometry --shell "$window" | awk -F= '/^WIDTH/ { w = $2 } /^HEIGHT/ { h = $2 } END { print w "x" h }'; }
    [ "$(size)" = 1280x960 ] || fail "keys: the window is $(size), not 4 x 320x240"
    # F11 fills the screen, even with no window manager to grant it, and gives the size back.
    key F11
    sleep 0.7
    [ "$(size)" = 1280x1024 ] || fail "keys: after F11 the window is $(size), not the screen"
    key F11
    sleep 0.7
    [ "$(size)" = 1280x960 ] || fail "keys: after F11 twice the window is $(size), not 1280x960"
    sleep 1
    key F12
    sleep 0.3
    key p
    sleep 0.5
    key F12
    # Each way the window loses its picture, the paused frame is drawn again.
    window_picture "$work/paused.png"
    key F11
    sleep 0.7
    window_picture "$work/paused-fullscreen.png"
    key F11
    sleep 0.7
    window_picture "$work/paused-back.png"
    xdotool windowunmap --sync "$window" windowmap --sync "$window"
    sleep 0.5
    window_picture "$work/paused-mapped.png"
    key Print   # still paused: the same refresh
    sleep 1.5
    key Pause
    sleep 1
    key F12
    ended=$(now)
    end_show "$name"
    mapfile -t files < <(shots "$name")
    if ((${#files[@]} != 4)); then
      fail "keys: ${#files[@]} screenshot lines, not 4: $(cat "$work/$name.err")"
    else
      [ "${files[1]}" = "${files[2]}" ] || fail "keys: two shots while paused are ${files[1]} and ${files[2]}"
      first=$(tick_of "${files[0]}") paused=$(tick_of "${files[1]}") resumed=$(tick_of "${files[3]}")
      ((first <= paused && paused < resumed)) || fail "keys: the shots' refreshes $first, $paused, $resumed are out of order"
      # About a second played after the resume: what was paused is not skipped.
      ((resumed - paused < 3 * rate)) || fail "keys: $((resumed - paused)) refreshes between pause and resume"
      same_as_capture "$name" "${files[0]}" "${files[1]}" "${files[3]}"
      for picture in paused paused-fullscreen paused-back paused-mapped; do
        same_picture "keys: $picture" "$work/$picture.png" "${files[1]}"
      done
    fi
    # Paused for 3 s of the run: the report counts only the refreshes played.
    frames=$(sed -n 's/.*frames: \([0-9]*\),.*/\1/p' "$work/$name.out")
    limit=$(awk -v a="$shown" -v b="$ended" -v r="$rate" 'BEGIN { printf "%d", (b - a - 2) * r }')
    if [ -z "$frames" ]; then
      fail "keys: no report"
    elif ((frames >= limit)); then
      fail "keys: the report counts $frames refreshes, more than the $limit of the time not paused"
    fi
  fi
}

given_one_more_try keys keys_run

# ---------------------------------------------------------------------------------------
# Going live at position 93

# A live frame is a whole run's only while the machine keeps up with every refresh (the
# final tunnel turns once per frame drawn): a run that fell behind once, on a machine busy
# with something else, is given one more try.
go_live_at_93() {
  local attempt=$1
  at=$(cd "$data" && "$tool" capture --digest --from 93 --to 93:1 2>/dev/null | sed -n 's/^digest position 93 first \([0-9]*\) .*/\1/p')
  mkdir "$work/from$attempt"
  started=$(now)
  start_show "from$attempt" --from 93 --screenshots "$work/from$attempt"
  if [ -z "$window" ]; then
    fail "from: the window never appeared: $(tail -3 "$work/from$attempt.err")"
  else
    key F12
    echo "from: the window appeared $(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s after the start"
    sleep 1
    key F12
    key p   # Esc while paused still ends the show
    end_show "from$attempt"
    mapfile -t files < <(shots "from$attempt")
    if ((${#files[@]} != 2)) || [ -z "$at" ]; then
      fail "from: ${#files[@]} screenshot lines, not 2, or no first refresh of position 93 ('$at')"
    else
      # The window opens on the lead-in's last frame, the refresh before the position
      # starts, and goes on from there: a shot taken at once may be of that one.
      first=$(tick_of "${files[0]}")
      ((first >= at - 1 && first < at + 5 * rate)) ||
        fail "from: the first shot is refresh $first; position 93 starts at refresh $at"
      same_as_capture "from$attempt" "${files[@]}"
    fi
  fi
}

given_one_more_try from go_live_at_93

if ((failures)); then
  echo "$failures live checks failed" >&2
  exit 1
fi
echo "the live window: screenshots, pause, scale, fullscreen and --from as a whole run"
