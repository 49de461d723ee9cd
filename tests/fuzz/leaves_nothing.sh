#!/bin/sh
# Runs a fuzz harness on the files of the given folders (each once: no new
# inputs are made, none written into the folders) with a temporary folder of
# its own (TMPDIR), and fails when the run leaves a file behind, there or in
# /tmp (a name holding the harness's process number).
#   leaves_nothing.sh HARNESS FOLDER...
set -eu
harness=$1
shift
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/tmp"
find "$@" -type f | sort | head -n 40 >"$folder/inputs"
# The shell that writes its process number becomes the harness.
if ! TMPDIR="$folder/tmp" sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$folder/pid" \
    "$harness" $(cat "$folder/inputs") >"$folder/log" 2>&1; then
  cat "$folder/log"
  exit 1
fi
pid=$(cat "$folder/pid")
left=$(ls -A "$folder/tmp"; ls -A /tmp | grep -E "(^|[^0-9])${pid}([^0-9]|$)" || true)
if [ -n "$left" ]; then
  echo "The harness left behind: $left"
  exit 1
fi
