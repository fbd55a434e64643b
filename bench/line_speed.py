#!/usr/bin/env python3
"""How fast the door puts a large screen on the caller's line, next to cat.

    bench/line_speed.py [--build BUILD_DIR] [--before OTHER_BUILD_DIR] [--runs N]
                        [--size BYTES] [--no-strace] [--slow] [--timeout-case]
                        [--cases pipe,fields,...] [--many N] [--instructions]
                        [--dense-codes] [--stalled-end N]

Makes a screen of ANSI art (colour changes, cursor moves, code page 437
block and line characters; about 1 MB) and lays out the remote example
session with that screen as the welcome screen. Then, case by case, it
starts vorn on a line, reads everything the door sends until the next
prompt, and ends the door there; and puts the same file through cat on the
same kind of line. Cases: a pipe (FOSSIL=stdio), a pty (FOSSIL=stdio on
its slave), a TCP socket on the loopback with telnet (FOSSIL=fd:3,telnet),
a pipe with utf8, a pipe with the sysop's console drawing on a pty
(LOCAL_CONSOLE=/dev/pts/N); and "fields", "colour", "mix" and "clock": a pipe with
the same screen with a code where each word was (^F and ^K field codes,
^K[ colour codes, a mix of the codes sysops use most) and "clock" (only
the codes that read the clock: ^K O, I and J), whose CPU and
instructions are also given as ratios to the plain screen's, from runs
taking turns with the plain screen's. --dense-codes makes those screens as
the earlier figures had them: codes where the words would be while each line
is filled to its length, which puts about 14 % more sequences and art on
them than on the plain screen. Both programs are started the same way (posix_spawn), and
the first byte is timed the same way for both: from just before the spawn
to the first byte the bench reads. --many N runs N doors at once on pipes
and counts the callers that got the screen byte for byte.

With --before, the door of OTHER_BUILD_DIR runs beside it in the same
run, case by case; cat and the doors take turns run by run, so that a
change of the machine's load falls on all of them.

Per case it reports the median of the runs for CPU (user + system), wall
time (start to the screen's last byte), time to the first byte and peak
RSS, and from one more run under strace the write calls to the caller,
bytes per write and poll calls; then the CPU ratios to cat and to the
screen's wire time at 115,200 bps (10 bits a byte).

--slow adds a 64 KB screen read at 4 KB/s by a caller who typed a key
ahead, and a caller who stops reading (keys typed ahead or not), CPU over
five seconds of the stall. --timeout-case runs the stalled caller until the
transmit limit ends the door and reports the exit code and how long after
the limit it came (takes about 70 s).

Nothing is built: BUILD_DIR (default build/) must hold vorn and mkdropfiles.
"""

import argparse
import os
import random
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

import benchlib
from benchlib import TOP, set_winsize, spawn
END_MARK = b"END-OF-SCREEN-MARK"
PROMPT = b"J/N : "
WIRE_BPS = 115200
BITS_PER_BYTE = 10
TRACED = "write,writev,sendto,sendmsg,poll,ppoll,select,pselect6,epoll_wait,epoll_pwait"


FIELD_CODES = [b"\x06A", b"\x06B", b"\x06X", b"\x06L", b"\x06<", b"\x0bI", b"\x0bJ", b"\x0bO", b"\x0bA", b"\x0bW"]
# ^K[ with a background and a foreground digit.
COLOUR_CODES = [b"\x0b[%X%X" % (background, foreground) for background in range(16) for foreground in range(16)]
# A mix of the field codes a sysop's screen uses most: minutes left, time,
# date, a colour, the speed; flags, an address line, the data phone.
MIX_CODES = [b"\x0bO", b"\x0bI", b"\x0bJ", b"\x0b[1E", b"\x0bR", b"\x06H", b"\x06$", b"\x06D"]
# The codes that read the clock each time: minutes left, time, date (the
# costliest mix).
CLOCK_CODES = [b"\x0bO", b"\x0bI", b"\x0bJ"]
# The screens the pipe cases show: the plain one and those whose words are
# codes of one kind.
SCREEN_CODES = {"fields": FIELD_CODES, "colour": COLOUR_CODES, "mix": MIX_CODES, "clock": CLOCK_CODES}


ART = bytes(range(0xB0, 0xE0)) + b"\xFE\xF9\xFA"
WORDS = [b"Welkom", b"bij", b"de", b"Verlichte", b"Pixel", b"BBS", b"donateur", b"worden", b"sysop"]


def art_token(rng):
    """The next piece of a screen line: a colour sequence, a cursor move or
    a run of block characters; None where a word goes."""
    kind = rng.random()
    if kind < 0.25:
        fg, bg = rng.randint(30, 37), rng.randint(40, 47)
        return b"\x1b[%d;%d;%dm" % (rng.randint(0, 1), fg, bg)
    if kind < 0.32:
        return rng.choice([b"\x1b[%dC" % rng.randint(1, 9), b"\x1b[%d;%dH" % (rng.randint(1, 23), rng.randint(1, 80)),
                           b"\x1b[s", b"\x1b[u", b"\x1b[K", b"\x1b[%dD" % rng.randint(1, 5)])
    if kind < 0.7:
        return bytes(rng.choice(ART) for _ in range(rng.randint(1, 12)))
    return None


def make_screen(size, seed=1, fields=False, codes=None, dense=False):
    """ANSI art of about `size` bytes, lines below 255 bytes, CR LF ends.

    With `codes` (`fields`: the field codes), the same screen with a code
    where each word was: its lines, sequences and art are the plain
    screen's, so the two differ by the codes alone. With `dense` too, codes
    where the words would be while each line is filled to its length: codes
    are shorter than words, so that screen holds about 14 % more sequences
    and art than the plain one (the code screens of the earlier figures)."""
    if fields:
        codes = FIELD_CODES
    if dense:
        return make_dense_screen(size, seed, codes)
    rng = random.Random(seed)
    pick = random.Random(seed + 1000)  # the codes, drawn apart so the plain screen stays the same
    start = b"\x1b[2J\x1b[H"
    plain_length = len(start)
    lines = []  # (plain line, the line with codes)
    while plain_length < size:
        line, coded = bytearray(), bytearray()
        while len(line) < rng.randint(60, 200):
            token = code_token = art_token(rng)
            if token is None:
                token = rng.choice(WORDS) + b" "
                code_token = (pick.choice(codes) if codes else token[:-1]) + b" "
            line += token
            coded += code_token
        assert len(line) <= 250  # no line is cut: a cut word would have no code
        lines.append((bytes(line) + b"\r\n", bytes(coded) + b"\r\n"))
        plain_length += len(line) + 2
    # Whole lines up to the size, so that no code or sequence runs into the mark.
    room = size - len(END_MARK) - 2 - len(start)
    out = bytearray(start)
    used = 0
    for plain, coded in lines:
        used += len(plain)
        if used > room:
            break
        out += coded if codes else plain
    return bytes(out) + END_MARK + b"\r\n"


def make_dense_screen(size, seed, codes):
    """The screens of the earlier figures: `codes` where the words would be,
    each line filled to its length."""
    rng = random.Random(seed)
    out = bytearray(b"\x1b[2J\x1b[H")
    while len(out) < size:
        line = bytearray()
        while len(line) < rng.randint(60, 200):
            token = art_token(rng)
            line += token if token is not None else rng.choice(codes or WORDS) + b" "
        out += line[:250] + b"\r\n"
    # Cut at a line end, so that no code or sequence runs into the mark.
    body = bytes(out[: size - len(END_MARK) - 2])
    return body[: body.rfind(b"\r\n") + 2] + END_MARK + b"\r\n"


def make_session(build, root, screen):
    session = benchlib.make_session(build, os.path.join(root, "session"))
    with open(os.path.join(session, "vorn.ans"), "wb") as f:
        f.write(screen)
    return session


class Line:
    """One kind of caller line: what the child gets as descriptors 0, 1 and
    3, the end the bench reads, and what stays open meanwhile."""

    def __init__(self, kind):
        self.kind = kind
        self.keep = []
        self.console_master = None
        if kind in ("pipe", "utf8", "console"):
            caller_in_r, caller_in_w = os.pipe()
            out_r, out_w = os.pipe()
            self.child = {0: caller_in_r, 1: out_w}
            self.read_fd = out_r
            self.type_fd = caller_in_w
            self.keep = [caller_in_r, caller_in_w, out_r, out_w]
            self.caller_fd = 1
        elif kind == "pty":
            master, slave = os.openpty()
            tty.setraw(slave)
            set_winsize(slave)
            self.child = {0: slave, 1: slave}
            self.read_fd = master
            self.type_fd = master
            self.keep = [master, slave]
            self.caller_fd = 1
        elif kind == "telnet":
            client, door = benchlib.tcp_pair()
            self.sockets = [client]
            null = os.open(os.devnull, os.O_RDWR)
            door_fd = door.detach()
            self.child = {0: null, 1: null, 3: door_fd}
            self.read_fd = client.fileno()
            self.type_fd = client.fileno()
            self.keep = [null, door_fd]
            self.caller_fd = 3
        if kind == "console":
            master, slave = os.openpty()
            set_winsize(slave)
            self.console_master = master
            self.console_name = os.ttyname(slave)
            self.keep += [master, slave]
            self.stop = threading.Event()
            self.drain = threading.Thread(target=self._drain_console, daemon=True)
            self.drain.start()

    def _drain_console(self):
        while not self.stop.is_set():
            ready, _, _ = select.select([self.console_master], [], [], 0.1)
            if ready:
                try:
                    os.read(self.console_master, 65536)
                except OSError:
                    return

    def fossil(self):
        return {"pipe": "stdio", "pty": "stdio", "telnet": "fd:3,telnet", "utf8": "stdio,utf8",
                "console": "stdio"}[self.kind]

    def close(self):
        if self.console_master is not None:
            self.stop.set()
            self.drain.join()
        for fd in self.keep:
            try:
                os.close(fd)
            except OSError:
                pass
        for s in getattr(self, "sockets", []):
            s.close()


def door_env(line, extra=()):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm", "FOSSIL": line.fossil(),
           "LOCAL_CONSOLE": line.console_name if line.kind == "console" else "none"}
    env.update(dict(extra))
    return env


def read_until(fd, stop, t0, limit_s=600, rate=None):
    """Reads the line until `stop` says so; returns (bytes, first byte time,
    time the screen's end mark came)."""
    total, first, mark_at = 0, None, None
    tail = b""
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 1.0)
        if not ready:
            continue
        try:
            chunk = os.read(fd, rate or 65536)
        except OSError:
            break
        if not chunk:
            break
        now = time.perf_counter()
        if first is None:
            first = now - t0
        total += len(chunk)
        tail = (tail + chunk)[-4096:]
        if mark_at is None and END_MARK in tail:
            mark_at = now - t0
        if stop(tail, mark_at):
            break
        if rate:
            time.sleep(1.0)
    return total, first, mark_at


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for text in f:
            if text.startswith("VmHWM:"):
                return int(text.split()[1])
    return None


def door_children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def run_once(kind, program, session, screen_path, traced_log=None):
    line = Line(kind)
    try:
        if program == "cat":
            argv = [shutil.which("cat"), screen_path]
            env = {"PATH": os.environ.get("PATH", "")}
            fds = dict(line.child)
            if kind == "telnet":
                fds[1] = fds.pop(3)
                line.caller_fd = 1
            stop = lambda tail, mark: False
        else:
            argv = [os.path.join(session, "vorn")]
            env = door_env(line)
            fds = line.child
            stop = lambda tail, mark: mark is not None and PROMPT in tail
        if traced_log:
            argv = [shutil.which("strace"), "-f", "-qq", "-s", "0", "-o", traced_log, "-e", "trace=" + TRACED] + argv
        t0 = time.perf_counter()
        pid = spawn(argv, session, env, fds)
        for fd in line.child.values():
            if fd not in (line.type_fd, line.read_fd):
                try:
                    os.close(fd)
                except OSError:
                    pass
        line.keep = [fd for fd in line.keep if fd not in line.child.values() or fd in (line.type_fd, line.read_fd)]
        total, first, mark_at = read_until(line.read_fd, stop, t0)
        rss = None
        if program != "cat":
            victims = door_children(pid) if traced_log else [pid]
            rss = peak_rss_kb(pid)
            for victim in victims:
                os.kill(victim, signal.SIGKILL)
        _, _, usage = os.wait4(pid, 0)
        # The child's own figure counts the bench's image before the exec.
        return {"cpu": usage.ru_utime + usage.ru_stime, "wall": mark_at, "first": first, "rss": rss,
                "bytes": total, "caller_fd": line.caller_fd}
    finally:
        line.close()


def count_calls(log, caller_fd):
    writes, written, polls = 0, 0, 0
    call = re.compile(r"^\d+\s+(\w+)\((\d+)?.*\)\s+=\s+(-?\d+)")
    with open(log) as f:
        for text in f:
            m = call.match(text)
            if not m:
                continue
            name, fd, result = m.group(1), m.group(2), int(m.group(3))
            if name in ("write", "writev", "sendto", "sendmsg") and fd is not None and int(fd) == caller_fd:
                writes += 1
                written += max(result, 0)
            elif name in ("poll", "ppoll", "select", "pselect6", "epoll_wait", "epoll_pwait"):
                polls += 1
    return writes, written, polls


def measure(programs, runs, trace):
    """Each of `programs` ((kind of line, program, session, screen path))
    `runs` times, taking turns run by run, so that a change of the machine's
    load falls on all of them; a row of medians for each."""
    results = [[] for _ in programs]
    for _ in range(runs):
        for n, (kind, program, session, screen_path) in enumerate(programs):
            results[n].append(run_once(kind, program, session, screen_path))
    rows = []
    for (kind, program, session, screen_path), runs_of in zip(programs, results):
        row = {}
        for key in ("cpu", "first", "rss"):
            values = [r[key] for r in runs_of if r[key] is not None]
            row[key] = statistics.median(values) if values else None
        row["cpu_least"] = min(r["cpu"] for r in runs_of)
        walls = [r["wall"] for r in runs_of if r["wall"] is not None]
        row["wall"] = statistics.median(walls) if walls else float("nan")
        row["bytes"] = runs_of[0]["bytes"]
        row["writes"] = row["written"] = row["polls"] = None
        if trace:
            with tempfile.TemporaryDirectory() as scratch:
                log = os.path.join(scratch, "strace.log")
                traced = run_once(kind, program, session, screen_path, traced_log=log)
                row["writes"], row["written"], row["polls"] = count_calls(log, traced["caller_fd"])
        rows.append(row)
    return rows


def print_table(rows, size):
    wire_s = size * BITS_PER_BYTE / WIRE_BPS
    print("Screen: %d bytes; wire time at %d bps: %.1f s" % (size, WIRE_BPS, wire_s))
    print("| Case | Program | CPU ms | Wall ms | First byte ms | Peak RSS KB | Writes | Bytes/write | Polls |"
          " CPU / cat | CPU / wire time |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for case, program, row, cat_cpu in rows:
        per_write = "-"
        if row["writes"]:
            per_write = "%.1f" % (row["written"] / row["writes"]) if row["written"] < 100 * row["writes"] else \
                "%.0f" % (row["written"] / row["writes"])
        ratio = "%.1f" % (row["cpu"] / cat_cpu) if cat_cpu else "-"
        print("| %s | %s | %.1f | %.1f | %.1f | %s | %s | %s | %s | %s | %.5f |" % (
            case, program, row["cpu"] * 1000, row["wall"] * 1000, row["first"] * 1000,
            "%d" % row["rss"] if row["rss"] is not None else "-",
            row["writes"] if row["writes"] is not None else "-", per_write,
            row["polls"] if row["polls"] is not None else "-", ratio, row["cpu"] / wire_s))


def slow_cases(session_root, build):
    """A 64 KB screen read at 4 KB/s with a key typed ahead; a stalled caller."""
    screen = make_screen(64 * 1024, seed=2)
    session = make_session(build, os.path.join(session_root, "slow"), screen)
    print()
    print("| Slow or stalled caller (pipe) | CPU ms | Wall ms | CPU / wall |")
    print("|---|---|---|---|")
    line = Line("pipe")
    os.write(line.type_fd, b"x")
    t0 = time.perf_counter()
    pid = spawn([os.path.join(session, "vorn")], session, door_env(line), line.child)
    _, _, mark_at = read_until(line.read_fd, lambda tail, mark: mark is not None and PROMPT in tail, t0, rate=4096)
    os.kill(pid, signal.SIGKILL)
    _, _, usage = os.wait4(pid, 0)
    line.close()
    cpu = usage.ru_utime + usage.ru_stime
    print("| 64 KB read at 4 KB/s, one key typed ahead | %.1f | %.0f | %.4f |" % (cpu * 1000, mark_at * 1000,
                                                                               cpu / mark_at))
    for typed in (b"", b"xyz"):
        line = Line("pipe")
        if typed:
            os.write(line.type_fd, typed)
        pid = spawn([os.path.join(session, "vorn")], session, door_env(line), line.child)
        time.sleep(1.0)  # the door fills the pipe and its buffer, then waits
        before = cpu_of(pid)
        time.sleep(5.0)
        after = cpu_of(pid)
        os.kill(pid, signal.SIGKILL)
        os.wait4(pid, 0)
        line.close()
        print("| stalled caller, %s, 5 s of the stall | %.1f | 5000 | %.4f |" % (
            "keys typed ahead" if typed else "nothing typed", (after - before) * 1000, (after - before) / 5))


def cpu_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def timeout_case(session_root, build):
    screen = make_screen(1000000, seed=3)
    session = make_session(build, os.path.join(session_root, "stall"), screen)
    line = Line("pipe")
    os.write(line.type_fd, b"xyz")
    t0 = time.monotonic()
    pid = spawn([os.path.join(session, "vorn")], session, door_env(line), line.child)
    # Read the first 64 KB, then stop reading for good.
    got = 0
    while got < 65536:
        got += len(os.read(line.read_fd, 65536 - got))
    stalled_at = time.monotonic() - t0
    _, status, usage = os.wait4(pid, 0)
    ended_at = time.monotonic() - t0
    line.close()
    print()
    print("Stalled caller with keys typed ahead: exit code %d, %.1f s after the stall began (limit 60 s), "
          "CPU %.0f ms" % (os.waitstatus_to_exitcode(status), ended_at - stalled_at,
                          (usage.ru_utime + usage.ru_stime) * 1000))


def many_doors(session, screen, count, label="vorn"):
    """`count` doors at once, each on its own pipe with the 1 MB screen: how
    many callers got the screen byte for byte, the CPU of all the doors
    together and the wall time until the last one had it."""
    lines, pids = [], []
    t0 = time.perf_counter()
    for _ in range(count):
        line = Line("pipe")
        pids.append(spawn([os.path.join(session, "vorn")], session, door_env(line), line.child))
        for fd in line.child.values():
            os.close(fd)
        line.keep = [line.read_fd, line.type_fd]
        lines.append(line)
    got = {line.read_fd: bytearray() for line in lines}
    open_fds = set(got)
    done_at = None
    deadline = time.monotonic() + 600
    while open_fds and time.monotonic() < deadline:
        ready, _, _ = select.select(list(open_fds), [], [], 1.0)
        for fd in ready:
            chunk = os.read(fd, 65536)
            got[fd] += chunk
            if not chunk or (END_MARK in got[fd][-65536:] and PROMPT in got[fd][-4096:]):
                open_fds.discard(fd)
    done_at = time.perf_counter() - t0
    cpu = 0.0
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
        _, _, usage = os.wait4(pid, 0)
        cpu += usage.ru_utime + usage.ru_stime
    exact = sum(1 for data in got.values() if screen in data)
    for line in lines:
        line.close()
    print()
    print("%s: %d doors at once on pipes: %d of %d callers got the screen byte for byte; CPU of all %.0f ms "
          "(%.1f ms a door); wall %.0f ms" % (label, count, exact, count, cpu * 1000, cpu * 1000 / count,
                                               done_at * 1000))


def utf8_of(screen):
    """The bytes a UTF-8 caller gets for `screen`: each code page 437
    character above 7Fh as the UTF-8 of its glyph, the rest as it is."""
    return b"".join(bytes([c]) if c < 0x80 else bytes([c]).decode("cp437").encode("utf-8") for c in screen)


def callgrind_count(argv, cwd, env, fds, read_fd, stop, program):
    """Instructions of one run under callgrind (the door ended with SIGTERM
    once `stop` says so; cat runs to its end)."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        argv = [shutil.which("valgrind"), "--tool=callgrind", "-q", "--callgrind-out-file=" + out,
                "--log-file=" + os.path.join(scratch, "valgrind.log")] + argv
        pid = spawn(argv, cwd, env, fds)
        for fd in fds.values():
            if fd != read_fd:
                try:
                    os.close(fd)
                except OSError:
                    pass
        read_until(read_fd, stop, time.perf_counter())
        if program != "cat":
            os.kill(pid, signal.SIGTERM)
            # The door ends after its closing pauses; what it sends meanwhile is read.
            read_until(read_fd, lambda tail, mark: False, time.perf_counter(), limit_s=60)
        os.wait4(pid, 0)
        with open(out) as f:
            for text in f:
                if text.startswith("totals:") or text.startswith("summary:"):
                    return int(text.split()[1])
    return None


def instructions_of(kind, program, session, screen_path):
    line = Line(kind)
    try:
        if program == "cat":
            argv, env, stop = [shutil.which("cat"), screen_path], {"PATH": os.environ.get("PATH", "")}, \
                lambda tail, mark: False
            fds = dict(line.child)
            if kind == "telnet":
                fds[1] = fds.pop(3)
        else:
            argv, env, fds = [os.path.join(session, "vorn")], door_env(line), dict(line.child)
            stop = lambda tail, mark: mark is not None and PROMPT in tail
        line.keep = [fd for fd in line.keep if fd not in fds.values() or fd == line.read_fd or fd == line.type_fd]
        return callgrind_count(argv, session, env, fds, line.read_fd, stop, program)
    finally:
        line.close()


def stalled_end(session, read_first):
    """SIGTERM to a door whose caller stopped reading (nothing typed) after
    `read_first` bytes: the seconds from the signal to the end and the
    door's wake-ups meanwhile."""
    line = Line("pipe")
    pid = spawn([os.path.join(session, "vorn")], session, door_env(line), line.child)
    for fd in line.child.values():
        os.close(fd)
    line.keep = [line.read_fd, line.type_fd]
    got = 0
    while got < read_first:
        chunk = os.read(line.read_fd, read_first - got)
        if not chunk:
            break
        got += len(chunk)
    time.sleep(2.0)  # the door fills the line (and its buffer), then waits
    with open("/proc/%d/status" % pid) as f:
        before = next(int(text.split()[1]) for text in f if text.startswith("voluntary_ctxt_switches:"))
    t0 = time.monotonic()
    os.kill(pid, signal.SIGTERM)
    _, status, usage = os.wait4(pid, 0)
    ended = time.monotonic() - t0
    line.close()
    return ended, usage.ru_nvcsw - before, os.waitstatus_to_exitcode(status)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--before", help="another build (the one before) measured side by side in the same run")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--size", type=int, default=1000000)
    parser.add_argument("--no-strace", action="store_true")
    parser.add_argument("--slow", action="store_true")
    parser.add_argument("--timeout-case", action="store_true")
    parser.add_argument("--cases", default="pipe,fields,colour,mix,clock,pty,telnet,utf8,console")
    parser.add_argument("--many", type=int, default=0, help="also run this many doors at once (64)")
    parser.add_argument("--instructions", action="store_true", help="also count instructions under callgrind")
    parser.add_argument("--dense-codes", action="store_true",
                        help="code screens filled to each line's length (about 14 %% more sequences and art than "
                             "the plain screen), as in the earlier figures")
    parser.add_argument("--stalled-end", type=int, default=0, metavar="N",
                        help="also end N doors whose caller stopped reading with SIGTERM")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    builds = [("vorn now" if args.before else "vorn", build)]
    if args.before:
        builds.append(("vorn before", os.path.abspath(args.before)))
    trace = not args.no_strace and shutil.which("strace") is not None
    counting = args.instructions and shutil.which("valgrind") is not None
    if args.instructions and not counting:
        sys.stderr.write("valgrind is not installed (scripts/deps.sh): no instruction counts\n")
    cases = args.cases.split(",")
    with tempfile.TemporaryDirectory() as root:
        screen = make_screen(args.size)
        screens = {"plain": screen}
        for case in SCREEN_CODES:
            if case in cases:
                screens[case] = make_screen(args.size, codes=SCREEN_CODES[case], dense=args.dense_codes)
        sessions = {}  # (screen, build label) -> session
        for label, where_built in builds:
            place = os.path.join(root, label.replace(" ", "-"))
            for name, text in screens.items():
                sessions[(name, label)] = make_session(where_built, os.path.join(place, name), text)
        # What cat sends a UTF-8 caller: the screen's UTF-8 bytes.
        utf8_screen = os.path.join(root, "vorn-utf8.ans")
        with open(utf8_screen, "wb") as f:
            f.write(utf8_of(screen))
        rows = []
        cpu_of_case = {}
        counts = {}
        # The plain and the code screens on a pipe take turns in one
        # measurement when both are asked for, so that their ratios compare
        # runs of the same moments, not a busier minute with a quieter one.
        with_pipe = [case for case in cases if case in SCREEN_CODES and "pipe" in cases]
        groups = [[case] for case in cases if case not in with_pipe]
        for case in with_pipe:
            next(group for group in groups if group[0] == "pipe").append(case)
        for group in groups:
            programs, owners = [], []
            for case in group:
                cat_kind = case if case in ("pipe", "pty", "telnet") else "pipe"
                kind = "pipe" if case in SCREEN_CODES else case
                of_screen = case if case in SCREEN_CODES else "plain"
                cat_session = sessions[(of_screen, builds[0][0])]
                cat_file = utf8_screen if case == "utf8" else os.path.join(cat_session, "vorn.ans")
                programs.append((cat_kind, "cat", cat_session, cat_file))
                owners.append((case, "cat (%s)" % cat_kind))
                for label, _ in builds:
                    session = sessions[(of_screen, label)]
                    programs.append((kind, "vorn", session, os.path.join(session, "vorn.ans")))
                    owners.append((case, label))
            measured = dict(zip(owners, measure(programs, args.runs, trace)))
            if counting:
                for program, owner in zip(programs, owners):
                    counts[owner] = instructions_of(*program)
            for case in group:
                cat_kind = case if case in ("pipe", "pty", "telnet") else "pipe"
                cat = measured[(case, "cat (%s)" % cat_kind)]
                for label, _ in builds:
                    door = measured[(case, label)]
                    cpu_of_case[(case, label)] = (door["cpu"], door["cpu_least"])
                    rows.append((case, label, door, cat["cpu"]))
                rows.append((case, "cat (%s)" % cat_kind, cat, None))
                sys.stderr.write("done: %s\n" % case)
        print_table(rows, len(screen))
        for label, _ in builds:
            for case in SCREEN_CODES:
                if (case, label) in cpu_of_case and ("pipe", label) in cpu_of_case:
                    coded, plain = cpu_of_case[(case, label)], cpu_of_case[("pipe", label)]
                    # This machine's runs fall into a quicker and a slower mode;
                    # the quickest runs of each compare like with like.
                    print("%s: %s screen / plain screen, CPU on a pipe: %.2f (medians), %.2f (quickest runs)" % (
                        label, case, coded[0] / plain[0], coded[1] / plain[1]))
        if counts:
            print()
            print("Instructions (callgrind; the door from its start until SIGTERM at the prompt has ended it):")
            print()
            # cat's work is nearly all in the kernel, which callgrind does not
            # count: its figure is given, not a ratio to it.
            print("| Case | Program | Instructions (M) | / the same door's plain screen on a pipe |")
            print("|---|---|---|---|")
            for (case, program), count in counts.items():
                plain = counts.get(("pipe", program))
                print("| %s | %s | %.2f | %s |" % (
                    case, program, count / 1e6, "%.2f" % (count / plain) if plain and program.startswith("vorn") else "-"))
        if args.stalled_end:
            print()
            print("| SIGTERM, the caller stopped reading | Door | Seconds to the end (median, most) | "
                  "Wake-ups (median, most) | Exit code |")
            print("|---|---|---|---|---|")
            # At the prompt: the example's screens, all of them in the pipe,
            # none read; in a screen: 64 KB of the 1 MB one read, the rest
            # waiting in the door.
            small = {label: benchlib.make_session(where_built, os.path.join(root, "small-" + label.replace(" ", "-")))
                     for label, where_built in builds}
            stalls = [("at the prompt, nothing read", small, 0),
                      ("in a 1 MB screen, 64 KB read", {l: sessions[("plain", l)] for l, _ in builds}, 65536)]
            for title, of_label, read_first in stalls:
                ends = {label: [] for label, _ in builds}
                for _ in range(args.stalled_end):
                    for label, _ in builds:
                        ends[label].append(stalled_end(of_label[label], read_first))
                for label, _ in builds:
                    seconds = [e[0] for e in ends[label]]
                    wakeups = [e[1] for e in ends[label]]
                    print("| %s | %s | %.2f, %.2f | %d, %d | %s |" % (
                        title, label, statistics.median(seconds), max(seconds), statistics.median(wakeups),
                        max(wakeups), ",".join(sorted({str(e[2]) for e in ends[label]}))))
        if args.many:
            for label, _ in builds:
                many_doors(sessions[("plain", label)], screen, args.many, label)
        if args.slow:
            slow_cases(root, build)
        if args.timeout_case:
            timeout_case(root, build)


if __name__ == "__main__":
    main()
