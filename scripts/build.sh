#!/usr/bin/env bash
# Configures and builds into build/ (or the directory in $BUILD_DIR): the
# targets named on the command line, or everything. SANITIZE=1 builds with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/.
# WERROR=1 makes every compiler warning an error (CI sets it). TESTS=0
# builds the programs alone, without what only the tests need.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
sanitize=OFF
default_build="$top/build"
if [ "${SANITIZE:-0}" = 1 ]; then
  sanitize=ON
  default_build="$top/build-sanitize"
fi
build="${BUILD_DIR:-$default_build}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DVORN_SANITIZE="$sanitize" \
  -DVORN_WERROR="$([ "${WERROR:-0}" = 1 ] && echo ON || echo OFF)" \
  -DBUILD_TESTING="$([ "${TESTS:-1}" = 0 ] && echo OFF || echo ON)" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "${JOBS:-$(nproc)}" "${targets[@]}"
