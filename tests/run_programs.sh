#!/usr/bin/env bash
# Runs test programs each whole, in one process, a few at a time:
#   tests/run_programs.sh BUILD_DIR JOBS RUN...
# where a RUN is PROGRAM[:FILTER][@PARTS] or several of those joined by '+'.
# PROGRAM is a program of BUILD_DIR/bin, FILTER a gtest filter, and PARTS
# splits a long program's tests into that many processes that run side by
# side (gtest's sharding), so that one program does not set the run's length.
# The programs of one RUN joined by '+' run one after the other.
# Under ThreadSanitizer a process's start costs about a second of system
# time, which ctest (one process per test) would pay for each of hundreds of
# tests. Each process runs in folders of its own (own_folders.sh, as under
# ctest), made in a temporary folder of the build's own that is made empty
# first and checked empty after. A program that fails, or whose
# sanitizer reports, shows its log; the exit status is 1 when any did.
set -uo pipefail
build=$(cd "$1" && pwd)
jobs=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
folder="$build/test_tmp"
cmake -DFOLDER="$folder" -DSTEP=prepare -P "$here/temporary_folder.cmake" || exit 1

# One process: PROGRAM[:FILTER] PART PARTS.
run_one() {
  local run=$1 part=$2 parts=$3 program filter log name
  program=${run%%:*}
  filter='*'
  [[ $run == *:* ]] && filter=${run#*:}
  name="$program ($filter)"
  log="$build/$program.log"
  if ((parts > 1)); then
    name="$name, part $((part + 1)) of $parts"
    log="$build/$program.$((part + 1)).log"
  fi
  if (cd "$build/bin" && GTEST_TOTAL_SHARDS=$parts GTEST_SHARD_INDEX=$part TMPDIR="$folder" \
        "$here/own_folders.sh" "./$program" --gtest_filter="$filter") >"$log" 2>&1; then
    echo "Passed: $name"
  else
    echo "FAILED: $name; its log ($log) but for the passed tests:"
    grep -Ev '^\[ +(RUN|OK) +\]' "$log"
    return 1
  fi
}

# A RUN's programs one after the other, each of their parts in turn.
run_chain() {
  local run parts part status=0
  local -a runs
  IFS=+ read -ra runs <<<"$1"
  for run in "${runs[@]}"; do
    parts=1
    if [[ $run == *@* ]]; then
      parts=${run##*@}
      run=${run%@*}
    fi
    for ((part = 0; part < parts; ++part)); do run_one "$run" "$part" "$parts" || status=1; done
  done
  return $status
}

# A line of work: "RUN - -" for a whole RUN, "PROGRAM[:FILTER] PART PARTS"
# for one part of a program that is split.
run_line() {
  if [[ $2 == - ]]; then run_chain "$1"; else run_one "$1" "$2" "$3"; fi
}
export -f run_one run_chain run_line
export build folder here

# A program split into parts gives a line for each, so that the parts run
# side by side; any other RUN is one line.
status=0
for run in "$@"; do
  if [[ $run != *+* && $run == *@* ]]; then
    parts=${run##*@}
    for ((part = 0; part < parts; ++part)); do echo "${run%@*} $part $parts"; done
  else
    echo "$run - -"
  fi
done | xargs -P "$jobs" -L 1 bash -c 'run_line "$1" "$2" "$3"' _ || status=1
cmake -DFOLDER="$folder" -DSTEP=check -P "$here/temporary_folder.cmake" || status=1
exit $status
