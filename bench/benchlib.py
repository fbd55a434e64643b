"""What the benches share: laying out a session and starting a program the
same way for the door and for what it is compared with."""

import fcntl
import os
import socket
import struct
import subprocess
import termios

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def make_session(build, session, kind="remote"):
    """The example session of kind `kind` laid out in `session`, with the
    vorn of `build`; returns `session`."""
    subprocess.run([os.path.join(TOP, "examples", "make-session.sh"), build, session, kind], check=True,
                   stdout=subprocess.DEVNULL)
    return session


def set_winsize(fd, rows=25, columns=80):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def spawn(argv, cwd, env, fds):
    """Starts argv with posix_spawn, the descriptors of `fds` (target:
    descriptor of this process) in place and none else of 0 to 3 open: the
    child's CPU time and its first byte then count nothing of the bench's
    own process."""
    # Copies above the targets first, so that no target is overwritten before
    # it is read; they close themselves in the child at the exec.
    high = {target: fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 1000 + target) for target, fd in fds.items()}
    actions = []
    for target in range(4):
        if target in high:
            actions.append((os.POSIX_SPAWN_DUP2, high[target], target))
        else:
            actions.append((os.POSIX_SPAWN_CLOSE, target))
    here = os.getcwd()
    os.chdir(cwd)
    try:
        return os.posix_spawn(argv[0], argv, env, file_actions=actions)
    finally:
        os.chdir(here)
        for fd in high.values():
            os.close(fd)


def tcp_pair():
    """A connected loopback TCP pair: (the caller's socket, the door's socket)."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    client = socket.create_connection(server.getsockname())
    door, _ = server.accept()
    server.close()
    return client, door
