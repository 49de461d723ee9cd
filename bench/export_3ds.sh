#!/bin/sh
# What a .3ds export costs in the meshes it writes, and whether a change of
# the export keeps its files.
#
#   bench/export_3ds.sh [VOREVER] [COUNT...]
#       exports a scene of COUNT meshes (default 10000 40000 100000), each a
#       frame with one triangle, with "vorever --batch SCENE --export
#       OUT.3ds" and prints the processor seconds (user + system) of each.
#   bench/export_3ds.sh --same REFERENCE_VOREVER [VOREVER]
#       imports and exports every .3ds file of the test data
#       (../shared/testdata/3ds, TESTDATA) with both builds and exits 1 when
#       any exported file differs.
#
# VOREVER defaults to build/rel/bin/vorever (a RelWithDebInfo build).
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
TESTDATA=${TESTDATA:-$HERE/../../shared/testdata/3ds}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM

# scene COUNT FILE: a text .x file of COUNT frames with one triangle each.
scene() {
    awk -v n="$1" 'BEGIN {
        print "xof 0303txt 0032";
        for (i = 0; i < n; ++i) {
            x = (i % 100) * 2.0; y = int(i / 100) * 2.0;
            printf "Frame F%d {\n Mesh M%d {\n  3;\n  %g;%g;0.0;,\n  %g;%g;0.0;,\n  %g;%g;0.0;;\n  1;\n  3;0,1,2;;\n }\n}\n",
                   i, i, x, y, x + 1, y, x, y + 1;
        }
    }' > "$2"
}

if [ "${1:-}" = "--same" ]; then
    [ $# -ge 2 ] || { echo "usage: $0 --same REFERENCE_VOREVER [VOREVER]" >&2; exit 2; }
    REFERENCE=$2
    VOREVER=${3:-$HERE/../build/rel/bin/vorever}
    status=0
    for file in "$TESTDATA"/*.3ds "$TESTDATA"/*.3DS; do
        [ -f "$file" ] || continue
        name=$(basename "$file")
        "$REFERENCE" --batch "$file" --export "$WORK/reference.3ds" > /dev/null 2>&1 || echo "reference failed: $name"
        "$VOREVER" --batch "$file" --export "$WORK/ours.3ds" > /dev/null 2>&1 || echo "ours failed: $name"
        if cmp -s "$WORK/reference.3ds" "$WORK/ours.3ds"; then
            echo "same      $name ($(wc -c < "$WORK/ours.3ds") bytes)"
        else
            echo "DIFFERENT $name"
            status=1
        fi
        rm -f "$WORK/reference.3ds" "$WORK/ours.3ds"
    done
    exit $status
fi

VOREVER=${1:-$HERE/../build/rel/bin/vorever}
[ $# -gt 0 ] && shift
[ -x "$VOREVER" ] || { echo "$VOREVER is missing" >&2; exit 1; }
[ $# -gt 0 ] || set -- 10000 40000 100000
for count in "$@"; do
    scene "$count" "$WORK/scene.x"
    /usr/bin/time -f "%U %S" -o "$WORK/time" "$VOREVER" --batch "$WORK/scene.x" --export "$WORK/out.3ds" \
        > "$WORK/log" 2>&1 || { echo "$count meshes: failed"; tail -3 "$WORK/log"; continue; }
    awk -v n="$count" '{ printf "%d meshes: %.1f s processor time\n", n, $1 + $2 }' "$WORK/time"
    rm -f "$WORK/out.3ds"
done
