#!/usr/bin/env bash
# The cost of the live show in a window where there is no GPU: plays `mode13` on the
# stand-in data for SECONDS (default 20) in a 960x720 window of an X server of its own
# (Xvfb, GL drawn by Mesa's software rasteriser) and prints the CPU seconds the whole
# process used per second of show, all its threads together.
#
#   bench/live_bench.sh [--compare | --crt] [SECONDS]
#
# --compare: also takes a screenshot of the window just before the Esc and finds the
# refresh of the offline capture it shows: every screen pixel, sampled at the centre of
# its place in the window, must equal that refresh's PNG exactly.
# --crt: the window with its CRT look (MODE13_CRT=1); the screenshot is kept, for a look,
# as $TMPDIR/mode13-live-crt.png (the scan lines make the exact comparison moot).
#
# The build is MODE13_BUILD (default build/), built as scripts/setup.sh builds it
# (configured again when its options differ). Sound goes where SDL sends it; with no
# sound card the show plays silently on the steady clock (SDL_AUDIODRIVER=dummy plays to
# nowhere on the audio clock).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

compare=0
crt=0
case "${1:-}" in
  --compare) compare=1; shift ;;
  --crt) crt=1; shift ;;
esac
seconds=${1:-20}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: bench/live_bench.sh [--compare | --crt] [SECONDS]" >&2
  exit 2
fi
crt_shot=${TMPDIR:-/tmp}/mode13-live-crt.png

build_native mode13 mode13-tool
standin_data_dir live-bench "$tool"

shot=()
if ((compare)); then
  shot=(--screenshot "$work/shot.png")
  rate=$(refresh_rate "$tool")
fi
if ((crt)); then shot=(--screenshot "$work/shot.png"); fi
rc=0
MODE13_CRT=$crt scripts/live-run.sh --log "$work/live.log" "${shot[@]}" "$seconds" "$work/data" "$build/mode13" || rc=$?
grep -m1 'no audio device' "$work/live.log" || true
if [ "$rc" -ne 0 ]; then
  echo "the live show ended with status $rc; its last lines:" >&2
  tail -5 "$work/live.log" >&2
  exit 1
fi
if ((crt)); then
  convert "$work/shot.png" -crop "$(awk '{ print $1 "x" $2 "+" $3 "+" $4 }' "$work/shot.png.geometry")" +repage "$crt_shot"
  echo "the window's picture: $crt_shot"
fi
((compare)) || exit 0

# The window's picture sampled at the centre of each screen pixel's place (320x200 into
# the whole 4:3 window), against the offline refreshes around the moment it was taken.
read -r width height x y <"$work/shot.png.geometry"
convert "$work/shot.png" -crop "${width}x${height}+${x}+${y}" +repage -sample '320x200!' "$work/sampled.png"
# From 2 s before to 4 s after: the window opens a little after the show starts.
around=$((seconds * rate))
first=$((around > 2 * rate ? around - 2 * rate : 0))
last=$((around + 4 * rate))
ticks=$(seq -s, "$first" "$last")
(cd "$work/data" && "$tool" capture --png "$work/offline" --ticks "$ticks" --esc-at $((last + 1))) >/dev/null 2>&1
best=
best_diff=64001
for frame in "$work"/offline/frame-*.png; do
  diff=$(compare -metric AE "$work/sampled.png" "$frame" null: 2>&1 || true)
  diff=${diff%% *}
  if [[ "$diff" =~ ^[0-9]+$ ]] && [ "$diff" -lt "$best_diff" ]; then
    best_diff=$diff
    best=$frame
  fi
done
if [ "$best_diff" -ne 0 ]; then
  echo "the window shows no offline refresh exactly: the nearest, $(basename "${best:-none}"), differs in $best_diff pixels" >&2
  exit 1
fi
echo "the window showed offline refresh ${best##*frame-}: all 64000 pixels the same"
