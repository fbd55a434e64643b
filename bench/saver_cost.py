#!/usr/bin/env python3
"""The setup program's clock saver in real time, side by side.

    bench/saver_cost.py [--phases NAME:FROM:TO,...] BUILD_DIR [OTHER_BUILD_DIR]

Starts setvorn from each build directory at the same moment, each on a
pseudo-terminal of 80 x 25 (TERM=xterm, LC_ALL=C.UTF-8) in a scratch
directory, types nothing, and lets the introduction's key wait run into the
saver until it is dark. For each phase of the wait (default: counting to
the time-out 10-110 s, darkening 125-185 s, dark 270-330 s, in seconds
since the start) it reports per program: wake-ups a second (voluntary
context switches from /proc), CPU time (user + system) and bytes a second
sent to the terminal. Builds nothing; each directory must hold a built
setvorn.
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def voluntary_switches(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


class Run:
    def __init__(self, program, scratch):
        self.bytes_total = 0
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(scratch)
            env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LC_ALL": "C.UTF-8", "HOME": scratch}
            os.execve(program, [program], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.kill(self.pid, signal.SIGWINCH)

    def drain(self):
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return False
        self.bytes_total += len(data)
        return bool(data)

    def sample(self):
        return (time.monotonic(), voluntary_switches(self.pid), cpu_seconds(self.pid), self.bytes_total)

    def stop(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def parse_phases(text):
    phases = []
    for item in text.split(","):
        name, start, end = item.split(":")
        phases.append((name, float(start), float(end)))
    return phases


def main():
    parser = argparse.ArgumentParser(description="The clock saver's cost in real time.")
    parser.add_argument("--phases", default="counting:10:110,darkening:125:185,dark:270:330")
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    phases = parse_phases(args.phases)
    marks = sorted({t for _, start, end in phases for t in (start, end)})

    scratch_root = tempfile.mkdtemp(prefix="vorn-saver-")
    runs = []
    try:
        for index, build in enumerate(args.builds):
            scratch = os.path.join(scratch_root, str(index))
            os.mkdir(scratch)
            runs.append((build, Run(os.path.abspath(os.path.join(build, "setvorn")), scratch)))
        start = time.monotonic()
        samples = {}
        while marks:
            now = time.monotonic()
            while marks and now - start >= marks[0]:
                samples[marks.pop(0)] = [run.sample() for _, run in runs]
            ready, _, _ = select.select([run.fd for _, run in runs], [], [], 0.2)
            for _, run in runs:
                if run.fd in ready:
                    run.drain()
        print("setvorn idle at its introduction (the saver starts at 120 s):")
        print("| Phase | Build | Wake-ups per second | CPU (user + system) | Bytes per second to the terminal |")
        print("|---|---|---|---|---|")
        for name, first_s, last_s in phases:
            for index, (build, _) in enumerate(runs):
                a, b = samples[first_s][index], samples[last_s][index]
                span = b[0] - a[0]
                print(f"| {name} ({first_s:.0f}-{last_s:.0f} s) | {build} | {(b[1] - a[1]) / span:.1f} | "
                      f"{b[2] - a[2]:.2f} s | {(b[3] - a[3]) / span:.0f} |")
    finally:
        for _, run in runs:
            run.stop()
        shutil.rmtree(scratch_root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
