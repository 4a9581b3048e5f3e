#!/usr/bin/env bash
# Times `mode13-tool capture --video X.mp4` of a stretch of the show, held with taskset to
# four of the CPUs the script may use, and prints its real-time ratio (the stretch's
# seconds over the seconds the capture took), the video's bits a second (ffprobe) and its
# luma PSNR against the lossless frames (the same stretch captured once as .mkv, scaled to
# 1600x1200 yuv420p as the .mp4 is). Frames are paired by their order, not by their
# timestamps, which the two containers keep at different time bases.
#
#   bench/mp4_bench.sh [--from POS[:ROW]] [--to POS[:ROW]] [--whole] [--cores N] [--reference]
#
# The stretch defaults to positions 20 to 30 (about 39 s of the show); --whole takes the
# whole show. --cores N pins to N CPUs instead of 4. --reference also encodes the lossless
# .mkv with ffmpeg and the settings the capture used before (x264 preset medium, crf 16)
# on the same CPUs and prints the same figures for it, to compare bits a second on the
# same content (its time includes decoding the .mkv, a little more than the capture's pipe).
#
# The build is MODE13_BUILD (default build/), built as scripts/setup.sh builds it
# (configured again when its options differ).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

usage() {
  echo "usage: bench/mp4_bench.sh [--from POS[:ROW]] [--to POS[:ROW]] [--whole] [--cores N] [--reference]" >&2
  exit 2
}

from=20
to=30
cores=4
reference=
while (($#)); do
  case "$1" in
    --from) (($# > 1)) || usage; from=$2; shift 2 ;;
    --to) (($# > 1)) || usage; to=$2; shift 2 ;;
    --whole) from=; to=; shift ;;
    --cores)
      if (($# < 2)) || ! [[ "$2" =~ ^[1-9][0-9]*$ ]]; then usage; fi
      cores=$2
      shift 2
      ;;
    --reference) reference=1; shift ;;
    *) usage ;;
  esac
done
stretch=()
[ -z "$from" ] || stretch+=(--from "$from")
[ -z "$to" ] || stretch+=(--to "$to")

for program in ffmpeg ffprobe; do
  command -v "$program" >/dev/null || { echo "$program is not installed (Debian package ffmpeg)" >&2; exit 1; }
done

build_native mode13-tool
standin_data_dir mp4-bench "$tool"
rate=$(refresh_rate "$tool")
pinned=$(allowed_cpus "$cores")

# The frames the mp4 is made from, scaled as the capture scales them.
to_yuv=scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p
# The settings the capture used before, for --reference.
old_codec=(-vf "$to_yuv" -c:v libx264 -preset medium -crf 16 -c:a aac -b:a 192k -f mp4)

video_frames() {
  ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}
video_bitrate() {
  ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$1"
}
# luma_psnr MP4: its luma PSNR against the lossless frames, frames paired in order.
luma_psnr() {
  taskset -c "$pinned" ffmpeg -hide_banner -nostdin -i "$1" -i "$work/lossless.mkv" -lavfi \
    "[0:v]settb=1/$rate,setpts=N[a];[1:v]$to_yuv,settb=1/$rate,setpts=N[b];[a][b]psnr" -f null - 2>&1 |
    awk '/PSNR y:/ { sub(/.*PSNR y:/, ""); sub(/ .*/, ""); psnr = $0 } END { print psnr }'
}
# report NAME SECONDS MP4: one line of figures for an encode that took SECONDS.
report() {
  local frames
  frames=$(video_frames "$3")
  [ "$frames" = "$lossless_frames" ] ||
    echo "$1: $frames frames, the lossless capture has $lossless_frames" >&2
  awk -v name="$1" -v s="$2" -v f="$lossless_frames" -v rate="$rate" -v bits="$(video_bitrate "$3")" \
      -v psnr="$(luma_psnr "$3")" -v n="$cores" 'BEGIN {
    printf "%-9s %6.1f s of show in %6.1f s on %d cores: %.2fx real time, %.2f Mb/s video, luma PSNR %s dB\n",
           name, f / rate, s, n, f / rate / s, bits / 1e6, psnr }'
}
# timed COMMAND...: runs it and prints the seconds it took.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/run.log" 2>&1 || { cat "$work/run.log" >&2; return 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

(cd "$work/data" && "$tool" capture --video "$work/lossless.mkv" "${stretch[@]}" >/dev/null 2>&1)
lossless_frames=$(video_frames "$work/lossless.mkv")
echo "stretch ${from:-start} to ${to:-end}: $lossless_frames refreshes, CPUs $pinned"

seconds=$(cd "$work/data" && timed taskset -c "$pinned" "$tool" capture --video "$work/capture.mp4" "${stretch[@]}")
report capture "$seconds" "$work/capture.mp4"

if [ -n "$reference" ]; then
  seconds=$(timed taskset -c "$pinned" ffmpeg -nostdin -v error -y -i "$work/lossless.mkv" "${old_codec[@]}" "$work/reference.mp4")
  report reference "$seconds" "$work/reference.mp4"
fi
