#!/usr/bin/env python3
"""The setup program's clock saver in real time, side by side.

    bench/saver_cost.py [--seconds N] [--window N] BUILD_DIR [OTHER_BUILD_DIR]

Starts setvorn from each build directory at the same moment, each on a
pseudo-terminal of 80 x 25 (TERM=xterm, LC_ALL=C.UTF-8) in a scratch
directory, types nothing, and lets the introduction's key wait run into the
saver until it is dark. Over the last WINDOW seconds (default 60) of SECONDS
(default 330) it reports per program: wake-ups a second (voluntary context
switches from /proc), CPU time (user + system) and bytes a second sent to
the terminal. Builds nothing; each directory must hold a built setvorn.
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


def main():
    parser = argparse.ArgumentParser(description="The clock saver's cost in real time.")
    parser.add_argument("--seconds", type=float, default=330)
    parser.add_argument("--window", type=float, default=60)
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()

    scratch_root = tempfile.mkdtemp(prefix="vorn-saver-")
    runs = []
    try:
        for index, build in enumerate(args.builds):
            scratch = os.path.join(scratch_root, str(index))
            os.mkdir(scratch)
            runs.append((build, Run(os.path.abspath(os.path.join(build, "setvorn")), scratch)))
        start = time.monotonic()
        first = None
        while True:
            now = time.monotonic()
            if first is None and now - start >= args.seconds - args.window:
                first = [run.sample() for _, run in runs]
            if now - start >= args.seconds:
                break
            ready, _, _ = select.select([run.fd for _, run in runs], [], [], 0.5)
            for _, run in runs:
                if run.fd in ready:
                    run.drain()
        last = [run.sample() for _, run in runs]
        print(f"setvorn idle at its introduction for {args.seconds:.0f} s; last {args.window:.0f} s:")
        print("| Build | Wake-ups per second | CPU (user + system) | Bytes per second to the terminal |")
        print("|---|---|---|---|")
        for (build, _), a, b in zip(runs, first, last):
            span = b[0] - a[0]
            print(f"| {build} | {(b[1] - a[1]) / span:.1f} | {b[2] - a[2]:.2f} s | {(b[3] - a[3]) / span:.0f} |")
    finally:
        for _, run in runs:
            run.stop()
        shutil.rmtree(scratch_root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
