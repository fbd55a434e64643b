#!/usr/bin/env bash
# Installs what is missing, builds, and runs the door on the example session
# in a scratch copy (scratch/demo), in local mode at this terminal.
# "./run-demo.sh remote" runs the remote example instead, with the caller on
# standard input and output (as UTF-8 when this terminal speaks it).
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/deps.sh"
"$top/scripts/build.sh" vorn setvorn mkdropfiles
session="$top/scratch/demo"
"$top/examples/make-session.sh" "${BUILD_DIR:-$top/build}" "$session" "${1:-local}"
cd "$session"
status=0
if [ "${1:-local}" = remote ]; then
  line=stdio
  case "$(locale charmap 2>/dev/null)" in UTF-8) line=stdio,utf8 ;; esac
  FOSSIL=$line LOCAL_CONSOLE=none ./vorn || status=$?
else
  ./vorn || status=$?
fi
echo "vorn ended with exit code $status."
echo "Forms are in $session/forms, netmail in $session/netmail, logs in $session."
