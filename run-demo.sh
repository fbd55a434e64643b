#!/usr/bin/env bash
# Installs what is missing, builds, and runs the door on the example session
# in a scratch copy (scratch/demo), in local mode at this terminal.
# "./run-demo.sh remote" runs the remote example instead, with the caller on
# standard input and output (as UTF-8 when this terminal speaks it).
# It needs only what the programs need: they build without the tests into
# build-demo/ (or the directory in $BUILD_DIR).
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
build="${BUILD_DIR:-$top/build-demo}"
"$top/scripts/deps.sh" demo
TESTS=0 BUILD_DIR="$build" "$top/scripts/build.sh" vorn setvorn mkdropfiles
session="$top/scratch/demo"
"$top/examples/make-session.sh" "$build" "$session" "${1:-local}"
cd "$session"
status=0
if [ "${1:-local}" = remote ]; then
  line=stdio
  case "$(locale charmap 2>/dev/null)" in UTF-8) line=stdio,utf8 ;; esac
  FOSSIL=$line LOCAL_CONSOLE=none ./vorn || status=$?
  # This terminal was the caller's: its colours back to the terminal's own.
  printf '\033[0m'
else
  ./vorn || status=$?
fi
echo "vorn ended with exit code $status."
echo "Forms are in $session/forms, netmail in $session/netmail, logs in $session."
