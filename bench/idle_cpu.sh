#!/usr/bin/env bash
# CPU seconds (user + system) the door uses while it waits one minute at a
# prompt for a remote caller who keeps the line open without typing.
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS]
# BUILD_DIR (default build/) must hold vorn and mkdropfiles; nothing is built.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
wait_s="${2:-60}"
settle_s=5

scratch="$(mktemp -d)"
caller_pid=""
door_pid=""
cleanup() {
  [ -n "$door_pid" ] && kill "$door_pid" 2>/dev/null || true
  [ -n "$caller_pid" ] && kill "$caller_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

"$top/examples/make-session.sh" "$build" "$scratch/session" remote >/dev/null
mkfifo "$scratch/line"

# The caller: holds the door's input open and never types.
sleep $((wait_s + settle_s + 30)) >"$scratch/line" &
caller_pid=$!

cd "$scratch/session"
FOSSIL=stdio LOCAL_CONSOLE=none ./vorn <"$scratch/line" >"$scratch/caller-output" 2>"$scratch/stderr" &
door_pid=$!

cpu_ticks() { awk '{print $14 + $15}' "/proc/$door_pid/stat"; }
# The scheduler's own count: nanoseconds on a CPU, not whole clock ticks.
cpu_ns() { awk '{print $1}' "/proc/$door_pid/schedstat"; }
wakeups() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$door_pid/status"; }

sleep "$settle_s"
if ! kill -0 "$door_pid" 2>/dev/null; then
  echo "vorn ended before the measurement began; its output:" >&2
  cat "$scratch/stderr" >&2
  exit 1
fi
start=$(cpu_ticks)
start_ns=$(cpu_ns)
start_wakeups=$(wakeups)
sleep "$wait_s"
if ! kill -0 "$door_pid" 2>/dev/null; then
  echo "vorn ended during the measurement" >&2
  exit 1
fi
end=$(cpu_ticks)
end_ns=$(cpu_ns)
end_wakeups=$(wakeups)
hz=$(getconf CLK_TCK)
awk -v t=$((end - start)) -v hz="$hz" -v s="$wait_s" \
  'BEGIN { printf "vorn idle at a prompt for %d s: %.2f CPU seconds (user + system)\n", s, t / hz }'
awk -v ns=$((end_ns - start_ns)) -v w=$((end_wakeups - start_wakeups)) -v s="$wait_s" \
  'BEGIN { printf "by the scheduler: %.1f ms on a CPU, %d wake-ups (%.2f a second)\n", ns / 1e6, w, w / s }'
