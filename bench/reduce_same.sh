#!/bin/sh
# Whether a change of the reduction keeps its results: the same batch
# reductions run with a reference build and with ours, and the files they
# export must be byte for byte the same.
#
#   bench/reduce_same.sh REFERENCE_VOREVER [VOREVER]
#
# REFERENCE_VOREVER is a vorever built from the commit to compare with (copy
# its build/bench/bin folder aside before changing anything); VOREVER defaults
# to build/bench/bin/vorever. The meshes are those of
# ../shared/yardsticks/get-large.sh (LARGE, default /tmp/large): horse, head
# and rs1 by 50 and 90 %, then a few runs with midpoints and wider limits.
# Prints a line a run and exits 1 when any result differs.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
LARGE=${LARGE:-/tmp/large}
[ $# -ge 1 ] || { echo "usage: $0 REFERENCE_VOREVER [VOREVER]" >&2; exit 2; }
REFERENCE=$1
VOREVER=${2:-$HERE/../build/bench/bin/vorever}
for tool in "$REFERENCE" "$VOREVER"; do
    [ -x "$tool" ] || { echo "$tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM

status=0
# run NAME MESH PERCENT [OPTION...]: one reduction with each build, compared.
run() {
    name=$1 mesh=$LARGE/$2_bin32.x percent=$3
    shift 3
    [ -s "$mesh" ] || { echo "missing $mesh" >&2; status=1; return; }
    for build in reference ours; do
        tool=$REFERENCE
        [ $build = ours ] && tool=$VOREVER
        if ! "$tool" --batch "$mesh" --reduce "$percent" "$@" --export "$WORK/$build.x" --format binary \
            > "$WORK/$build.log" 2> "$WORK/$build.err"; then
            echo "FAILED    $name ($build)"
            status=1
            return
        fi
    done
    faces=$(sed -n 's/^reduced triangles: //p' "$WORK/ours.log")
    if cmp -s "$WORK/reference.x" "$WORK/ours.x"; then
        echo "same      $name ($faces faces)"
    else
        echo "DIFFERENT $name (ours $faces faces, reference $(sed -n 's/^reduced triangles: //p' "$WORK/reference.log"))"
        status=1
    fi
}

for m in horse head rs1; do
    for p in 50 90; do run "$m $p %" $m $p; done
done
run "horse 50 %, midpoints" horse 50 --midpoint on
run "rs1 90 %, midpoints" rs1 90 --midpoint on
run "head 90 %, 30 degrees, 30 %, midpoints" head 90 --max-normal-angle 30 --max-area-change 30 --midpoint on
exit $status
