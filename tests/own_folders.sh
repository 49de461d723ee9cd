#!/bin/sh
# Runs a test program in folders of its own, so that no test depends on what
# another test, or another run of the suite in the same build, left or
# removed:
#   own_folders.sh PROGRAM [ARGUMENT...]
# A folder is made below the temporary folder (TMPDIR, else /tmp) under a
# name no other run shares; the program's home (HOME), the user's folders
# (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CACHE_HOME,
# XDG_RUNTIME_DIR), where the programs keep their settings and write their
# logs, and its temporary folder (TMPDIR) lie inside it, set before the
# program starts; what the program starts inherits them. ctest runs each test
# in a process of its own through this (tests/CMakeLists.txt).
# The program must leave its temporary folder empty: what it leaves is named
# and fails the run. The folder is removed when the program ends; the exit
# status is the program's.
root=$(mktemp -d "${TMPDIR:-/tmp}/vorever_$(basename "$1")_XXXXXX") || exit 1
if ! mkdir -m 700 "$root/home" "$root/runtime" "$root/tmp"; then
  rm -rf "$root"
  exit 1
fi
HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share \
  XDG_STATE_HOME=$root/home/.local/state XDG_CACHE_HOME=$root/home/.cache XDG_RUNTIME_DIR=$root/runtime \
  TMPDIR=$root/tmp "$@"
status=$?
left=$(ls -A "$root/tmp")
if [ -n "$left" ]; then
  printf 'Left in the temporary folder:\n%s\n' "$left" >&2
  [ "$status" -eq 0 ] && status=1
fi
rm -rf "$root"
# A program ended by a signal is told as such.
if [ "$status" -gt 128 ]; then
  trap - "$((status - 128))"
  kill -s "$(kill -l "$status")" $$
fi
exit "$status"
