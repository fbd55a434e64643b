#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# SANITIZE=1: the same with AddressSanitizer and UndefinedBehaviorSanitizer,
# built into build-sanitize/; any report fails the test it happens in.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
build="${BUILD_DIR:-$top/build}"
if [ "${SANITIZE:-0}" = 1 ]; then
  build="${BUILD_DIR:-$top/build-sanitize}"
  # The leak ncurses keeps when it refuses an unknown terminal is not ours.
  export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
fi
"$top/scripts/deps.sh"
BUILD_DIR="$build" "$top/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
