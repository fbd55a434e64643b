#!/usr/bin/env python3
"""What watching a call with vorn-watch costs the door, side by side.

    bench/watch_cost.py [--build BUILD_DIR] [--before BUILD_DIR] [--runs N]
                        [--idle SECONDS] [--size BYTES]

Lays out the remote example session with the 1 MB screen of
bench/line_speed.py as the entry screen (D_Invoer.ans, shown after the
caller's first "J"), and runs the door with the caller on two pipes
(FOSSIL=stdio, LOCAL_CONSOLE=none). At the first question it attaches the
case's watchers, then the caller answers and reads the whole screen. Per
case, the median of N runs (default 7, the cases taking turns) of the door's CPU time from the
answer until the screen's last byte has arrived and the door waits again
(from /proc/PID/schedstat, in nanoseconds, so short runs count), and the
wall time from the answer to the screen's last byte, and with perf (when
installed) the door's instructions from just before the answer until it
waits again. Cases: the build
given with --before and no watcher (the door before vorn-watch); no
watcher; one vorn-watch drawing on an 80 x 25 pseudo-terminal that the
bench reads; one stalled watcher (a socket that takes its first screen and
then never reads again).

Then the idle CPU at the question for --idle seconds (default 30): no
watcher, the door's own console drawing on a pseudo-terminal
(LOCAL_CONSOLE=/dev/pts/N, as the sysop's screen is watched today) and one
vorn-watch attached (its own CPU as well).

Nothing is built: BUILD_DIR (default build/) must hold vorn, vorn-watch
and mkdropfiles.
"""

import argparse
import os
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402
import line_speed  # noqa: E402  (the same 1 MB screen and session)

NODE = 2
FIRST_PAUSE = b"Druk op [Enter]"
QUESTION = b"J/N :"
AFTER_SCREEN = b"Jan de Vries"


def start_counting(pid):
    """perf stat counting the door's instructions, attached (None without perf)."""
    perf = shutil.which("perf")
    if not perf:
        return None
    out = tempfile.NamedTemporaryFile(suffix=".perf", delete=False)
    out.close()
    proc = subprocess.Popen([perf, "stat", "-x,", "-e", "instructions", "-o", out.name, "-p", str(pid)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)  # attached
    return proc, out.name


def stop_counting(counting):
    if counting is None:
        return None
    proc, name = counting
    proc.send_signal(signal.SIGINT)
    proc.wait()
    try:
        with open(name) as f:
            for text in f:
                fields = text.strip().split(",")
                if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
                    return int(fields[0])
    finally:
        os.unlink(name)
    return None


def cpu_ns(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


class Reader:
    """Reads a descriptor on a thread, keeping when each chunk arrived."""

    def __init__(self, fd):
        self.fd = fd
        self.data = bytearray()
        self.arrivals = []  # (time, length of the data after the chunk)
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stop.is_set():
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 1 << 16)
            except OSError:
                return
            if not chunk:
                return
            now = time.perf_counter()
            with self.lock:
                self.data += chunk
                self.arrivals.append((now, len(self.data)))

    def size(self):
        with self.lock:
            return len(self.data)

    def wait(self, mark, start=0, limit_s=60):
        """The time the first `mark` after `start` had arrived whole."""
        deadline = time.monotonic() + limit_s
        while time.monotonic() < deadline:
            with self.lock:
                at = self.data.find(mark, start)
                if at >= 0:
                    end = at + len(mark)
                    return next(t for t, length in self.arrivals if length >= end)
            time.sleep(0.002)
        raise RuntimeError("no %r in time" % mark)

    def close(self):
        self.stop.set()
        self.thread.join()


class Door:
    def __init__(self, build, session, console_tty=None):
        self.session = session
        in_r, self.to_door = os.pipe()
        self.from_door, out_w = os.pipe()
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm", "FOSSIL": "stdio",
               "LOCAL_CONSOLE": console_tty or "none"}
        self.proc = subprocess.Popen([os.path.join(session, "vorn"), "/N%d" % NODE], cwd=session, env=env,
                                     stdin=in_r, stdout=out_w, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(in_r)
        os.close(out_w)
        self.reader = Reader(self.from_door)

    def socket_path(self):
        return os.path.join(self.session, "watch", "node%d" % NODE)

    def type(self, keys):
        os.write(self.to_door, keys)

    def at_question(self):
        self.reader.wait(FIRST_PAUSE)
        start = self.reader.size()
        self.type(b"\r")
        self.reader.wait(QUESTION, start)

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.reader.close()
        for fd in (self.to_door, self.from_door):
            os.close(fd)


class PtyWatcher:
    """vorn-watch on an 80 x 25 pseudo-terminal the bench reads."""

    def __init__(self, build, session):
        master, slave = os.openpty()
        line_speed.set_winsize(slave)
        env = {"PATH": os.environ.get("PATH", ""), "TERM": "xterm", "LC_ALL": "C.UTF-8"}
        self.proc = subprocess.Popen([os.path.join(build, "vorn-watch"), "--dir", session, str(NODE)], env=env,
                                     stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        self.master = master
        self.reader = Reader(master)
        self.reader.wait(b"[Line 01]")

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.reader.close()
        os.close(self.master)


class StalledWatcher:
    """Connects, takes the first screen, and never reads again."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.settimeout(5)
        self.sock.recv(64)  # the hello: the door has let it in

    def close(self):
        self.sock.close()


def wait_for_socket(path, limit_s=10):
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return
        time.sleep(0.01)
    raise RuntimeError("no socket " + path)


def screen_run(build, session, case):
    door = Door(build, session)
    watcher = None
    try:
        door.at_question()
        if case in ("one", "stalled"):
            wait_for_socket(door.socket_path())
            watcher = PtyWatcher(build, session) if case == "one" else StalledWatcher(door.socket_path())
            time.sleep(0.3)
        counting = start_counting(door.proc.pid)
        start = door.reader.size()
        watcher_cpu0 = cpu_ns(watcher.proc.pid) if case == "one" else 0
        cpu0 = cpu_ns(door.proc.pid)
        t0 = time.perf_counter()
        door.type(b"J\r")
        end = door.reader.wait(line_speed.END_MARK, start)
        door.reader.wait(AFTER_SCREEN, start)
        time.sleep(0.3)  # the door is at its next question and waits
        cpu = cpu_ns(door.proc.pid) - cpu0
        watcher_cpu = cpu_ns(watcher.proc.pid) - watcher_cpu0 if case == "one" else None
        instructions = stop_counting(counting)
        return {"cpu": cpu / 1e6, "wall": (end - t0) * 1e3, "instructions": instructions,
                "watcher_cpu": watcher_cpu / 1e6 if watcher_cpu is not None else None}
    finally:
        if watcher:
            watcher.close()
        door.close()


def idle_run(build, session, case, seconds):
    console = None
    console_tty = None
    if case == "console":
        master, slave = os.openpty()
        line_speed.set_winsize(slave)
        console_tty = os.ttyname(slave)
        console = (master, slave, Reader(master))
    door = Door(build, session, console_tty)
    watcher = None
    try:
        door.at_question()
        if case == "one":
            wait_for_socket(door.socket_path())
            watcher = PtyWatcher(build, session)
        time.sleep(1.0)
        cpu0 = cpu_ns(door.proc.pid)
        watcher_cpu0 = cpu_ns(watcher.proc.pid) if watcher else 0
        time.sleep(seconds)
        cpu = cpu_ns(door.proc.pid) - cpu0
        watcher_cpu = cpu_ns(watcher.proc.pid) - watcher_cpu0 if watcher else None
        return cpu / 1e6, (watcher_cpu / 1e6 if watcher_cpu is not None else None)
    finally:
        if watcher:
            watcher.close()
        door.close()
        if console:
            console[2].close()
            os.close(console[0])
            os.close(console[1])


def session_for(build, root, name, screen):
    session = benchlib.make_session(build, os.path.join(root, name))
    with open(os.path.join(session, "D_Invoer.ans"), "wb") as f:
        f.write(screen)
    return session


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(line_speed.TOP, "build"))
    parser.add_argument("--before", help="a build of the door before vorn-watch, for its no-watcher case")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=30.0)
    parser.add_argument("--size", type=int, default=1000000)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    screen = line_speed.make_screen(args.size)
    with tempfile.TemporaryDirectory() as root:
        session = session_for(build, root, "now", screen)
        cases = []
        if args.before:
            cases.append(("before, no watcher", session_for(os.path.abspath(args.before), root, "before", screen),
                          "none"))
        cases += [("no watcher", session, "none"), ("one vorn-watch", session, "one"),
                  ("one stalled watcher", session, "stalled")]
        print("Screen: %d bytes; medians of %d runs; door CPU from schedstat" % (args.size, args.runs))
        print("| Case | Door CPU ms | Door instructions (millions) | Wall ms to the last byte | vorn-watch CPU ms |")
        print("|---|---|---|---|---|")
        # The cases take turns run by run, so a change of the machine's load
        # falls on all of them alike.
        results = {name: [] for name, _, _ in cases}
        for _ in range(args.runs):
            for name, case_session, case in cases:
                results[name].append(screen_run(build, case_session, case))
        for name, _, _ in cases:
            runs = results[name]
            cpu = statistics.median(r["cpu"] for r in runs)
            wall = statistics.median(r["wall"] for r in runs)
            watcher = [r["watcher_cpu"] for r in runs if r["watcher_cpu"] is not None]
            counted = [r["instructions"] for r in runs if r["instructions"] is not None]
            print("| %s | %.1f | %s | %.1f | %s |" % (
                name, cpu, "%.1f" % (statistics.median(counted) / 1e6) if counted else "-", wall,
                "%.1f" % statistics.median(watcher) if watcher else "-"))
        sys.stdout.flush()
        if args.idle > 0:
            print()
            print("Idle at the first question, %.0f s:" % args.idle)
            print("| Case | Door CPU ms | vorn-watch CPU ms |")
            print("|---|---|---|")
            for name, case in (("no watcher", "none"), ("the door's console on a pty", "console"),
                               ("one vorn-watch", "one")):
                door_cpu, watcher_cpu = idle_run(build, session, case, args.idle)
                print("| %s | %.1f | %s |" % (name, door_cpu, "%.1f" % watcher_cpu if watcher_cpu is not None else "-"))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
