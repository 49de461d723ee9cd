#!/usr/bin/env bash
# Runs test programs each whole, in one process, a few at a time:
#   tests/run_programs.sh BUILD_DIR JOBS PROGRAM[:FILTER]...
# PROGRAM is a program of BUILD_DIR/bin and FILTER a gtest filter. Under
# ThreadSanitizer a process's start costs about a second of system time,
# which ctest (one process per test) would pay for each of hundreds of tests.
# The programs get the temporary folder that ctest gives every test, made
# empty first and checked empty after. A program that fails, or whose
# sanitizer reports, shows its log; the exit status is 1 when any did.
set -uo pipefail
build=$(cd "$1" && pwd)
jobs=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
folder="$build/test_tmp"
cmake -DFOLDER="$folder" -DSTEP=prepare -P "$here/temporary_folder.cmake" || exit 1

run_one() {
  local run=$1 program filter log
  program=${run%%:*}
  filter='*'
  [[ $run == *:* ]] && filter=${run#*:}
  log="$build/$program.log"
  if (cd "$build/bin" && TMPDIR="$folder" "./$program" --gtest_filter="$filter") >"$log" 2>&1; then
    echo "Passed: $program ($filter)"
  else
    echo "FAILED: $program ($filter); its log ($log) but for the passed tests:"
    grep -Ev '^\[ +(RUN|OK) +\]' "$log"
    return 1
  fi
}
export -f run_one
export build folder

status=0
printf '%s\n' "$@" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} || status=1
cmake -DFOLDER="$folder" -DSTEP=check -P "$here/temporary_folder.cmake" || status=1
exit $status
