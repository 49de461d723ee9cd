#!/bin/bash
# The window's import beside the batch load, side by side in one run.
#
#   bench/window_import.sh [FILE...]
#
# For each file, RUNS times (default 5), in turn: "vorever --batch FILE"
# (its "load seconds": the file read into scene objects) and "vorever FILE
# --screenshot" on Qt's offscreen platform with software GL (its "import
# seconds": from the import command until the view shows the file, and
# "first frame seconds": the drawing of that picture). The medians, and the
# window's import over what it may take: twice the batch load plus the first
# frame. Runs alternate, so that the machine's load falls on both alike; each
# window run is also set against the batch run just before it, and the middle
# half of those ratios (their quartiles) shows how far one run may stray.
# Without files: the horse and its twice subdivided version of
# ../shared/yardsticks/get-large.sh (LARGE, default /tmp/large).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
VOREVER=${VOREVER:-$here/../build/release/bin/vorever}
RUNS=${RUNS:-5}
LARGE=${LARGE:-/tmp/large}
[ -x "$VOREVER" ] || { echo "$VOREVER is missing: run make build" >&2; exit 1; }
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$LARGE/horse_bin32.x" "$LARGE/horse_loop2_bin32.x")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
value() { awk -v key="$1" -F': ' '$1 == key {print $2}'; }

# The first and third quartiles of the numbers read, one a line.
quartiles() { sort -g | awk '{v[NR]=$1} END {printf "%.2f-%.2f", v[int((NR+3)/4)], v[int((3*NR+3)/4)]}'; }

printf "%-24s %10s %10s %10s %10s %8s %11s\n" file batch_load window first_frame budget ratio run_ratios
for file in "${files[@]}"; do
  [ -f "$file" ] || { echo "no $file" >&2; continue; }
  : > "$work/batch"; : > "$work/window"; : > "$work/frame"
  for ((run = 0; run < RUNS; ++run)); do
    "$VOREVER" --batch "$file" 2>/dev/null | value "load seconds" >> "$work/batch"
    QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 DBUS_SESSION_BUS_ADDRESS=disabled: \
      XDG_RUNTIME_DIR="$work/runtime" "$VOREVER" "$file" --screenshot "$work/shot.png" 2>/dev/null > "$work/out"
    value "import seconds" < "$work/out" >> "$work/window"
    value "first frame seconds" < "$work/out" >> "$work/frame"
  done
  pairs=$(paste -d' ' "$work/batch" "$work/window" "$work/frame" | awk '{print $2 / (2 * $1 + $3)}' | quartiles)
  batch=$(median < "$work/batch")
  window=$(median < "$work/window")
  frame=$(median < "$work/frame")
  awk -v f="$(basename "$file")" -v b="$batch" -v w="$window" -v fr="$frame" -v p="$pairs" 'BEGIN {
    budget = 2 * b + fr
    printf "%-24s %10.3f %10.3f %10.3f %10.3f %8.2f %11s\n", f, b, w, fr, budget, w / budget, p }'
done
