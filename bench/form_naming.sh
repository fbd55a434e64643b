#!/usr/bin/env bash
# CPU seconds to name a new form when the form directory already holds COUNT
# forms of one surname: the door's naming (one read of the directory) and,
# in the same run, the earlier way (one directory search per candidate).
#   bench/form_naming.sh [BUILD_DIR] [COUNT]
# BUILD_DIR (default build/) must hold form_naming_bench; nothing is built.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
count="${2:-10000}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$build/form_naming_bench" "$scratch" "$count"
