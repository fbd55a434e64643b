#!/usr/bin/env bash
# Builds the fuzz targets with clang into their own build directory and runs
# each for SECONDS, from its seed corpus in fuzz/corpus/TARGET.
#   fuzz/run.sh SECONDS [TARGET...]        (targets: the fuzz/*_fuzz.cpp names)
# FUZZ_BUILD_DIR: where to build (default build-fuzz); FUZZ_NO_BUILD=1 runs
# what is built there. New inputs the fuzzer finds are kept in the build
# directory's corpus/TARGET; a finding is saved as findings/TARGET-* there
# and makes the script fail. Prints the executions of every target.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:?usage: fuzz/run.sh SECONDS [TARGET...]}"
shift
build="${FUZZ_BUILD_DIR:-$top/build-fuzz}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$top"/fuzz/*_fuzz.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzz}")
  done
fi

if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
  cxx="${FUZZ_CXX:-}"
  if [ -z "$cxx" ]; then
    for candidate in clang++-22 clang++-21 clang++-20 clang++-19 clang++-18 clang++-17 clang++-16 clang++; do
      if command -v "$candidate" >/dev/null; then cxx="$candidate"; break; fi
    done
  fi
  if [ -z "$cxx" ]; then
    echo "No clang++ found; scripts/deps.sh installs it when run as root." >&2
    exit 1
  fi
  cmake -S "$top" -B "$build" -DVORN_FUZZ=ON -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "${JOBS:-$(nproc)}" >/dev/null
fi

failed=0
for target in "${targets[@]}"; do
  program="$build/fuzz/${target}_fuzz"
  [ -x "$program" ] || { echo "$target: not built ($program)" >&2; exit 1; }
  corpus="$build/corpus/$target"
  seeds="$top/fuzz/corpus/$target"
  mkdir -p "$corpus" "$build/findings"
  log="$build/findings/$target.log"
  if "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
       "$corpus" "$seeds" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    echo "$target: ${runs:-?} executions in $seconds s, no finding"
  else
    echo "$target: FINDING (see $log)" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
done
exit "$failed"
