#!/usr/bin/env python3
"""How soon the caller sees the echo of a key over a TCP telnet socket.

    bench/echo_latency.py [--build BUILD_DIR] [--other-build OTHER_BUILD_DIR] [--rounds N]

Lays out the remote example session, starts vorn with the caller on a
loopback TCP connection handed over as descriptor 3 (FOSSIL=fd:3,telnet,
as a BBS hands over a telnet caller), and plays the caller with an
ordinary socket: Enter at the welcome screen, J, and then, in the address
field, N rounds of a letter and a backspace; then the form's fields, each
ended with Enter, twice round (N at the first confirmation). For each
backspace it measures the time from sending it until the erase (BS, space,
BS) has arrived whole, and for each Enter of a field until the line end
(CR LF) has arrived. Reports the median and the largest of each, for
BUILD_DIR and, when given, OTHER_BUILD_DIR side by side in one run.

Nothing is built: each build directory must hold vorn and mkdropfiles.
"""

import argparse
import os
import select
import statistics
import sys
import tempfile
import time

import benchlib
from benchlib import TOP
QUIET_S = 0.15
# The form's fields after J (address to amount), the confirmation, again,
# then J and the closing Enter.
FIELDS = ["Dorpsstraat 1", "1234 AB", "25 gulden", "N", "", "N", "J", "12.34.56.789", "J", "25"]


def make_session(build, root):
    return benchlib.make_session(build, os.path.join(root, "session"))


def start_door(session):
    client, door = benchlib.tcp_pair()
    door_fd = door.detach()
    null = os.open(os.devnull, os.O_RDWR)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm", "FOSSIL": "fd:3,telnet",
           "LOCAL_CONSOLE": "none", "KV_DEBUG": "", "RASEM": ""}
    pid = benchlib.spawn([os.path.join(session, "vorn")], session, env, {0: null, 1: null, 3: door_fd})
    os.close(door_fd)
    os.close(null)
    return pid, client


def read_quiet(sock, quiet_s=QUIET_S, limit_s=10.0):
    """Everything the door sends until the line is quiet."""
    got = b""
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        ready, _, _ = select.select([sock], [], [], quiet_s)
        if not ready:
            break
        chunk = sock.recv(65536)
        if not chunk:
            break
        got += chunk
    return got


def key_and_wait(sock, key, expect, limit_s=2.0):
    """Sends one key; seconds until `expect` has arrived, or None."""
    got = b""
    start = time.perf_counter()
    sock.sendall(key)
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        ready, _, _ = select.select([sock], [], [], 0.05)
        if not ready:
            continue
        chunk = sock.recv(65536)
        if not chunk:
            return None
        got += chunk
        if expect in got:
            return time.perf_counter() - start
    return None


def measure(build, rounds):
    with tempfile.TemporaryDirectory() as root:
        session = make_session(build, root)
        pid, sock = start_door(session)
        try:
            read_quiet(sock, 0.5)
            sock.sendall(b"\r")  # the welcome screen
            read_quiet(sock)
            sock.sendall(b"J")
            read_quiet(sock)
            key_and_wait(sock, b"\r", b"\r\n")
            read_quiet(sock)
            erases, enters = [], []
            # As a caller types: each key right after the echo of the one before.
            for _ in range(rounds):
                key_and_wait(sock, b"x", b"x")
                erases.append(key_and_wait(sock, b"\b", b"\b \b"))
            for answers in (FIELDS + ["N"], FIELDS + ["J", ""]):
                for answer in answers:
                    for c in answer.encode():
                        key_and_wait(sock, bytes([c]), bytes([c]))
                    enters.append(key_and_wait(sock, b"\r", b"\r\n"))
                    read_quiet(sock)
        finally:
            sock.close()
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
            os.waitpid(pid, 0)
    erases = [t for t in erases if t is not None]
    enters = [t for t in enters if t is not None][:rounds]
    return erases, enters


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--other-build")
    parser.add_argument("--rounds", type=int, default=16)
    args = parser.parse_args()
    builds = [args.build] + ([args.other_build] if args.other_build else [])
    print("| Build | Backspace: median ms | largest ms | Enter: median ms | largest ms | samples |")
    print("|---|---|---|---|---|---|")
    for build in builds:
        erases, enters = measure(os.path.abspath(build), args.rounds)
        if not erases or not enters:
            print("| %s | no echo measured |" % build)
            continue
        print("| %s | %.3f | %.3f | %.3f | %.3f | %d / %d |" % (
            build, statistics.median(erases) * 1000, max(erases) * 1000, statistics.median(enters) * 1000,
            max(enters) * 1000, len(erases), len(enters)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
