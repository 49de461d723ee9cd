#!/bin/sh
# The progressive-mesh generator beside CGAL's Garland-Heckbert and OpenMesh's
# quadric decimater, in one run.
#
#   bench/pmesh_compare.sh [--meshes "horse head rs1 horse_loop2"] [--percents "50 10 1"]
#                          [--placement optimal|halfedge] [--samples 200000]
#                          [--weights "default geometry"]
#
# Needs the meshes and tools of ../shared/yardsticks/get-large.sh (LARGE,
# default /tmp/large; YARDSTICKS, default /tmp/bench-build) and bench_pmesh
# and vorever of the Release build (BENCH_PMESH, default
# build/bench/bin/bench_pmesh, VOREVER beside it: `make bench`).
#
# First the road a user takes (road-default): `vorever --batch MESH --pmesh P
# --export OUT` from a copy of the program folder, with settings and state
# folders of its own (XDG_CONFIG_HOME, XDG_STATE_HOME) that hold no
# "Config.dat", so with the weights of a new one; its levels' normals are
# measured against its own level at 100 %, which carries the normals the
# program works with. The road's level farthest from the source is reported
# where it lies (bench_pmesh --level: far_distance, far_point).
# Ours, for each weighting (default: position, boundary and normal 1, what a
# new "Config.dat" gives; geometry: position and boundary 1, as the peers
# weigh): one generation of every level (seconds), then the level at each
# share of the faces; the peers simplify to each share anew (seconds of
# each). The surface error (meshdist: symmetric Hausdorff and RMS distance
# over the bounding-box diagonal, from --samples points a side) of each
# result against its source; time and error ratios are ours / CGAL's. Our
# levels' normals against the source's (bench_pmesh: mean and RMS angle in
# degrees at matched points; the peers write no normals). Also the time of a
# 1 % level change and the memory of the progressive mesh over that of the
# plain mesh with its adjacency.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
LARGE=${LARGE:-/tmp/large}
YARDSTICKS=${YARDSTICKS:-/tmp/bench-build}
BENCH_PMESH=${BENCH_PMESH:-$HERE/../build/bench/bin/bench_pmesh}
VOREVER=${VOREVER:-$(dirname "$BENCH_PMESH")/vorever}
MESHES="horse head rs1 horse_loop2"
PERCENTS="50 10 1"
PLACEMENT=optimal
SAMPLES=200000
WEIGHTS="default geometry"
while [ $# -gt 0 ]; do
    case $1 in
        --meshes) MESHES=$2; shift ;;
        --percents) PERCENTS=$2; shift ;;
        --placement) PLACEMENT=$2; shift ;;
        --samples) SAMPLES=$2; shift ;;
        --weights) WEIGHTS=$2; shift ;;
        *) echo "usage: $0 [--meshes LIST] [--percents LIST] [--placement optimal|halfedge] [--samples N]" \
                "[--weights \"default geometry\"]" >&2
           exit 2 ;;
    esac
    shift
done
for tool in "$BENCH_PMESH" "$VOREVER" "$YARDSTICKS/simplify" "$YARDSTICKS/meshdist"; do
    [ -x "$tool" ] || { echo "$tool is missing: run make bench and ../shared/yardsticks/get-large.sh" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM
mkdir "$WORK/program"
cp -r "$(dirname "$VOREVER")/." "$WORK/program"
rm -f "$WORK/program/Config.dat"
# The program's own settings, never the user's: a new "Config.dat" each mesh.
road() {
    rm -rf "$WORK/config" "$WORK/state"
    XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state" "$WORK/program/vorever" "$@"
}
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" "$2" | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }

row='%-12s %4s %-13s %8s %9s %10s %10s %7s %7s %7s %7s %7s\n'
printf "$row" mesh pct tool seconds faces_out hausdorff rms n_mean n_rms t/cgal hd/cgal rms/cgal
for m in $MESHES; do
    file=$LARGE/${m}_bin32.x
    [ -s "$file" ] || { echo "missing $file" >&2; continue; }
    list=$(echo $PERCENTS | tr ' ' ',')
    road --batch "$file" --pmesh 100 --export "$WORK/road_100.x" --format binary > /dev/null 2>&1
    for w in $WEIGHTS; do
        mkdir -p "$WORK/$w"
        "$BENCH_PMESH" "$file" --percents "$list" --out "$WORK/$w" --placement "$PLACEMENT" --weights "$w" \
            > "$WORK/ours_$w"
    done
    for p in $PERCENTS; do
        keep=$(awk -v p="$p" 'BEGIN { printf "%g", p / 100 }')
        for tool in cgal openmesh; do
            rm -rf "$WORK/peer_out"
            "$YARDSTICKS/simplify" "$file" --ratios "$keep" --tools "$tool" --runs 1 --out "$WORK/peer_out" \
                > "$WORK/peer_$tool"
            "$YARDSTICKS/meshdist" "$file" "$(field out "$WORK/peer_$tool")" "$SAMPLES" > "$WORK/dist_$tool"
        done
        cgal_s=$(field seconds_median "$WORK/peer_cgal")
        cgal_h=$(field hausdorff "$WORK/dist_cgal")
        cgal_r=$(field rms "$WORK/dist_cgal")
        road="$WORK/road_$p.x"
        road --batch "$file" --pmesh "$p" --export "$road" --format binary > "$WORK/road" 2>/dev/null
        "$YARDSTICKS/meshdist" "$file" "$road" "$SAMPLES" > "$WORK/dist_road"
        "$BENCH_PMESH" "$WORK/road_100.x" --level "$road" > "$WORK/road_normals"
        echo "$m $p road farthest: $(grep -o 'far_distance=.*' "$WORK/road_normals")" >> "$WORK/far"
        h=$(field hausdorff "$WORK/dist_road") r=$(field rms "$WORK/dist_road")
        printf "$row" "$m" "$p" road-default "$(sed -n 's/^progressive seconds: //p' "$WORK/road")" \
            "$(sed -n 's/^progressive triangles: //p' "$WORK/road")" "$h" "$r" \
            "$(field normal_mean_deg "$WORK/road_normals")" "$(field normal_rms_deg "$WORK/road_normals")" - \
            "$(ratio "$h" "$cgal_h")" "$(ratio "$r" "$cgal_r")"
        for w in $WEIGHTS; do
            ours_s=$(field generate_seconds "$WORK/ours_$w")
            grep "^percent=$p " "$WORK/ours_$w" > "$WORK/line"
            "$YARDSTICKS/meshdist" "$WORK/$w/${m}_bin32_source.obj" "$(field out "$WORK/line")" "$SAMPLES" \
                > "$WORK/dist_ours"
            h=$(field hausdorff "$WORK/dist_ours") r=$(field rms "$WORK/dist_ours")
            printf "$row" "$m" "$p" "ours-$w" "$ours_s" "$(field faces_out "$WORK/line")" "$h" "$r" \
                "$(field normal_mean_deg "$WORK/line")" "$(field normal_rms_deg "$WORK/line")" \
                "$(ratio "$ours_s" "$cgal_s")" "$(ratio "$h" "$cgal_h")" "$(ratio "$r" "$cgal_r")"
        done
        for tool in cgal openmesh; do
            printf "$row" "$m" "$p" "$tool" "$(field seconds_median "$WORK/peer_$tool")" \
                "$(field faces_out "$WORK/peer_$tool")" "$(field hausdorff "$WORK/dist_$tool")" \
                "$(field rms "$WORK/dist_$tool")" - - - - -
        done
    done
    for w in $WEIGHTS; do
        echo "$m $w: $(grep level_change "$WORK/ours_$w") $(grep memory_ratio "$WORK/ours_$w")"
    done
done
if [ -s "$WORK/far" ]; then cat "$WORK/far"; fi
