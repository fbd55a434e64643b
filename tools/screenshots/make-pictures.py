#!/usr/bin/python3
"""Draws the README's pictures from the real programs' output: runs the built
door on the example session with a scripted caller on standard input and
output (UTF-8) and the sysop's screen on a pseudo-terminal, records both,
plays each recording through a terminal emulator (vt_cells, libvterm) and
draws the screen it leaves as a PNG in the colours of a PC's text screen.

  tools/screenshots/make-pictures.py [BUILD_DIR [OUT_DIR]]

Defaults: build/ and docs/images/. Needs python3-pil and fonts-dejavu-core
(scripts/deps.sh pictures) and a build with the tests (vt_cells).
"""
import fcntl
import os
import pty
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from PIL import Image, ImageDraw, ImageFont

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ROWS, COLUMNS = 25, 80
CELL_WIDTH, CELL_HEIGHT = 10, 20
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'

# The caller's keys, each after a pause for the door to draw: Enter at the
# welcome screen, yes to registering, Enter after the information, then the
# address and postal code. The pictures show the door asking for the next
# field, the sysop's screen with the status line's second page.
KEYS = ['\r', 'J', '\r', 'Dorpsstraat 1\r', '1234 AB\r']
PAUSE_S = 1.2
# F2 as an xterm sends it, at the sysop's screen.
SYSOP_KEYS = b'\x1bOQ'

# libvterm's palette -> the PC's sixteen text colours.
VGA = {
    0x000000: 0x000000, 0xe00000: 0xaa0000, 0x00e000: 0x00aa00, 0xe0e000: 0xaa5500,
    0x0000e0: 0x0000aa, 0xe000e0: 0xaa00aa, 0x00e0e0: 0x00aaaa, 0xe0e0e0: 0xaaaaaa,
    0x808080: 0x555555, 0xff4040: 0xff5555, 0x40ff40: 0x55ff55, 0xffff40: 0xffff55,
    0x4040ff: 0x5555ff, 0xff40ff: 0xff55ff, 0x40ffff: 0x55ffff, 0xffffff: 0xffffff,
}


def record(build, session):
    """Runs the door and returns (caller's bytes, sysop's bytes)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', ROWS, COLUMNS, 0, 0))
    env = dict(os.environ, FOSSIL='stdio,utf8', LOCAL_CONSOLE=os.ttyname(slave), TERM='xterm',
               LANG='C.UTF-8', LC_ALL='C.UTF-8', KV_DEBUG='', RASEM='', VORN_DIR=session)
    door = subprocess.Popen([os.path.join(session, 'vorn')], cwd=session, env=env,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    caller, sysop = bytearray(), bytearray()

    def drain(read, into):
        while True:
            try:
                chunk = read()
            except OSError:
                return
            if not chunk:
                return
            into.extend(chunk)

    threads = [threading.Thread(target=drain, args=(lambda: os.read(door.stdout.fileno(), 4096), caller)),
               threading.Thread(target=drain, args=(lambda: os.read(master, 4096), sysop))]
    for thread in threads:
        thread.daemon = True
        thread.start()
    time.sleep(PAUSE_S)
    for keys in KEYS:
        door.stdin.write(keys.encode('cp437'))
        door.stdin.flush()
        time.sleep(PAUSE_S)
    # The sysop presses F2: the status line's second page.
    os.write(master, SYSOP_KEYS)
    time.sleep(PAUSE_S)
    snapshot = bytes(caller), bytes(sysop)
    door.kill()
    door.wait()
    os.close(slave)
    os.close(master)
    return snapshot


def cells(build, output):
    run = subprocess.run([os.path.join(build, 'vt_cells'), str(ROWS), str(COLUMNS)], input=output,
                         stdout=subprocess.PIPE, check=True)
    for line in run.stdout.decode().splitlines():
        row, column, codepoint, foreground, background = line.split()
        yield int(row), int(column), chr(int(codepoint, 16)), int(foreground, 16), int(background, 16)


def colour(rgb):
    rgb = VGA.get(rgb, rgb)
    return (rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff)


def draw_block(draw, char, x, y, ink):
    """Block elements drawn as blocks, so they join from cell to cell."""
    w, h = CELL_WIDTH, CELL_HEIGHT
    boxes = {'\u2588': (0, 0, w, h), '\u2580': (0, 0, w, h // 2), '\u2584': (0, h // 2, w, h),
             '\u258c': (0, 0, w // 2, h), '\u2590': (w // 2, 0, w, h), '\u25a0': (w // 5, h // 3, w - w // 5, h - h // 3)}
    if char in boxes:
        left, top, right, bottom = boxes[char]
        draw.rectangle([x + left, y + top, x + right - 1, y + bottom - 1], fill=ink)
        return True
    shades = {'\u2591': 4, '\u2592': 2, '\u2593': 1}
    if char in shades:
        step = shades[char]
        for dy in range(h):
            for dx in range(w):
                on = (dx + dy) % 2 == 0 if step == 2 else ((dx + 2 * dy) % 4 == 0 if step == 4 else (dx + 2 * dy) % 4 != 0)
                if on:
                    draw.point((x + dx, y + dy), fill=ink)
        return True
    return False


def draw_box_line(draw, char, x, y, ink):
    """Single and double box-drawing lines drawn to the cell's edges."""
    name = BOX.get(char)
    if name is None:
        return False
    cx, cy = x + CELL_WIDTH // 2, y + CELL_HEIGHT // 2
    right, bottom = x + CELL_WIDTH - 1, y + CELL_HEIGHT - 1
    # Double corners: the inner and the outer line each turn on their own.
    corners = {
        '\u2554': [(cx - 2, cy - 2, right, cy - 2), (cx + 2, cy + 2, right, cy + 2),
                   (cx - 2, cy - 2, cx - 2, bottom), (cx + 2, cy + 2, cx + 2, bottom)],
        '\u2557': [(x, cy - 2, cx + 2, cy - 2), (x, cy + 2, cx - 2, cy + 2),
                   (cx - 2, cy + 2, cx - 2, bottom), (cx + 2, cy - 2, cx + 2, bottom)],
        '\u255a': [(cx + 2, cy - 2, right, cy - 2), (cx - 2, cy + 2, right, cy + 2),
                   (cx - 2, y, cx - 2, cy + 2), (cx + 2, y, cx + 2, cy - 2)],
        '\u255d': [(x, cy - 2, cx - 2, cy - 2), (x, cy + 2, cx + 2, cy + 2),
                   (cx - 2, y, cx - 2, cy - 2), (cx + 2, y, cx + 2, cy + 2)],
    }
    if char in corners:
        for segment in corners[char]:
            draw.line(list(segment), fill=ink)
        return True
    for side, kind in zip('NESW', name):
        offsets = [0] if kind == 's' else ([-2, 2] if kind == 'd' else [])
        for offset in offsets:
            if side == 'N':
                draw.line([cx + offset, y, cx + offset, cy], fill=ink)
            elif side == 'S':
                draw.line([cx + offset, cy, cx + offset, bottom], fill=ink)
            elif side == 'E':
                draw.line([cx, cy + offset, right, cy + offset], fill=ink)
            else:
                draw.line([x, cy + offset, cx, cy + offset], fill=ink)
    return True


# Box-drawing characters by their arms (north, east, south, west): s single,
# d double, - none.
BOX = {
    '\u2500': '-s-s', '\u2502': 's-s-', '\u250c': '-ss-', '\u2510': '--ss', '\u2514': 'ss--', '\u2518': 's--s',
    '\u251c': 'sss-', '\u2524': 's-ss', '\u252c': '-sss', '\u2534': 'ss-s', '\u253c': 'ssss',
    '\u2550': '-d-d', '\u2551': 'd-d-', '\u2554': '-dd-', '\u2557': '--dd', '\u255a': 'dd--', '\u255d': 'd--d',
    '\u2560': 'ddd-', '\u2563': 'd-dd', '\u2566': '-ddd', '\u2569': 'dd-d', '\u256c': 'dddd',
    '\u2552': '-sd-', '\u2553': '-ds-', '\u2555': '--ds', '\u2556': '--sd', '\u2558': 'sd--', '\u2559': 'ds--',
    '\u255b': 's--d', '\u255c': 'd--s', '\u255e': 'sds-', '\u255f': 'dsd-', '\u2561': 's-sd', '\u2562': 'd-ds',
    '\u2564': '-dsd', '\u2565': '-sds', '\u2567': 'sd-d', '\u2568': 'ds-s', '\u256a': 'sdsd', '\u256b': 'dsds',
}


def render(cell_list, path):
    image = Image.new('RGB', (COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT))
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype(FONT, 16)
    for row, column, char, foreground, background in cell_list:
        x, y = column * CELL_WIDTH, row * CELL_HEIGHT
        draw.rectangle([x, y, x + CELL_WIDTH - 1, y + CELL_HEIGHT - 1], fill=colour(background))
        ink = colour(foreground)
        if char == ' ' or draw_block(draw, char, x, y, ink) or draw_box_line(draw, char, x, y, ink):
            continue
        draw.text((x, y + 1), char, font=font, fill=ink)
    image.save(path, optimize=True)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, 'build'))
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(TOP, 'docs', 'images'))
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix='vorn-pictures-')
    try:
        session = os.path.join(work, 'session')
        subprocess.run([os.path.join(TOP, 'examples', 'make-session.sh'), build, session, 'remote'], check=True,
                       stdout=subprocess.DEVNULL)
        caller, sysop = record(build, session)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    render(list(cells(build, caller)), os.path.join(out, 'caller-screen.png'))
    render(list(cells(build, sysop)), os.path.join(out, 'sysop-screen.png'))
    print('wrote', os.path.join(out, 'caller-screen.png'), 'and', os.path.join(out, 'sysop-screen.png'))


if __name__ == '__main__':
    main()
