#!/usr/bin/python3
"""Hands one FTS-0001 stored message (N.msg) to Debian's crashmail as a tosser
would find it in its netmail area, lets crashmail scan and pack it, and checks
both the file and the packet crashmail wrote against what the caller expects.

ftn_check.py MSGFILE --from NAME --to NAME --subject TEXT --orig Z:N/F
             --dest Z:N/F --attr 0xNNNN

The last line is "ftn_check: OK" (exit 0) or "ftn_check: FAIL ..." (exit 1);
exit 2 when crashmail is not installed. Standard library only.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

# 36 + 36 + 72 + 20 bytes of text fields, then thirteen 16-bit words.
HEADER = struct.Struct('<36s36s72s20s13H')
WORDS = ('timesRead', 'destNode', 'origNode', 'cost', 'origNet', 'destNet', 'destZone',
         'origZone', 'destPoint', 'origPoint', 'replyTo', 'attribute', 'nextReply')
# Type 2+ packet header (58 bytes) as crashmail writes it.
PACKET = struct.Struct('<12HBB8s3HHBBH4H4s')
LOCAL, SENT = 0x0100, 0x0008
PACKED_ATTRIBUTES = 0x7213  # the bits a tosser keeps on routed netmail
# The scratch system's own address: never the message's, so that crashmail
# packs the message instead of importing it as mail for itself.
SCRATCH_NODE = '9999/9999'


def until_nul(raw):
    end = raw.find(b'\0')
    return raw if end < 0 else raw[:end]


def kludge(body, name):
    for line in body.split(b'\r'):
        if line.startswith(b'\x01' + name.encode() + b' ') or line.startswith(b'\x01' + name.encode() + b':'):
            return line[len(name) + 1:].lstrip(b': ').decode('latin-1')
    return None


def address(zone, net, node, point=0):
    return '%d:%d/%d' % (zone, net, node) + ('.%d' % point if point else '')


def read_message(data):
    """The header fields and body, with the addresses a tosser routes by:
    zones from INTL when it is there, points from FMPT and TOPT."""
    if len(data) < HEADER.size:
        raise ValueError('%d bytes, shorter than the 190-byte header' % len(data))
    fields = HEADER.unpack_from(data)
    message = dict(zip(WORDS, fields[4:]))
    for name, raw in zip(('from', 'to', 'subject', 'date'), fields[:4]):
        message[name] = until_nul(raw)
    message['body'] = until_nul(data[HEADER.size:])
    orig_zone, dest_zone = message['origZone'], message['destZone']
    intl = kludge(message['body'], 'INTL')
    if intl:
        found = re.fullmatch(r'(\d+):\d+/\d+ (\d+):\d+/\d+', intl.strip())
        if not found:
            raise ValueError('INTL line %r is not "Z:N/F Z:N/F"' % intl)
        dest_zone, orig_zone = int(found.group(1)), int(found.group(2))
    orig_point = int(kludge(message['body'], 'FMPT') or message['origPoint'])
    dest_point = int(kludge(message['body'], 'TOPT') or message['destPoint'])
    message['orig'] = address(orig_zone, message['origNet'], message['origNode'], orig_point)
    message['dest'] = address(dest_zone, message['destNet'], message['destNode'], dest_point)
    return message


def read_packet(data):
    """The packed messages of a type 2 packet: words, then five NUL-ended texts."""
    if len(data) < PACKET.size:
        raise ValueError('packet shorter than its header')
    messages, at = [], PACKET.size
    while True:
        (kind,) = struct.unpack_from('<H', data, at)
        if kind == 0:
            return messages
        if kind != 2:
            raise ValueError('packed message of type %d at byte %d' % (kind, at))
        words = struct.unpack_from('<7H', data, at)
        packed = dict(zip(('origNode', 'destNode', 'origNet', 'destNet', 'attribute', 'cost'), words[1:]))
        at += 14
        for name in ('date', 'to', 'from', 'subject', 'body'):
            end = data.index(b'\0', at)
            packed[name], at = data[at:end], end + 1
        messages.append(packed)


def toss(data, zone, crashmail, work):
    """Runs crashmail's scan on the message as 2.msg in a scratch netmail area
    (1.msg would be its high-water mark); returns its log and the packets."""
    scratch = lambda *parts: os.path.join(work, *parts)
    for folder in ('netmail', 'bad', 'inbound', 'outbound', 'packets', 'tmp'):
        os.mkdir(scratch(folder))
    with open(scratch('netmail', '2.msg'), 'wb') as out:
        out.write(data)
    aka = '%d:%s' % (zone, SCRATCH_NODE)
    settings = [
        'SYSOP "ftn_check"', 'LOGFILE "%s"' % scratch('log'), 'LOGLEVEL 6',
        'DUPEFILE "%s" 200' % scratch('dupes'), 'DUPEMODE IGNORE', 'LOOPMODE IGNORE',
        'DEFAULTZONE %d' % zone, 'INBOUND "%s"' % scratch('inbound'),
        'OUTBOUND "%s"' % scratch('outbound'), 'TEMPDIR "%s"' % scratch('tmp'),
        'CREATEPKTDIR "%s"' % scratch('tmp'), 'PACKETDIR "%s"' % scratch('packets'),
        'STATSFILE "%s"' % scratch('stats'), 'AKA %s' % aka,
        'ROUTE "*:*/*.*" "*:*/*.*" %s' % aka,
        'NETMAIL "NETMAIL" %s MSG "%s"' % (aka, scratch('netmail')),
        'AREA "BAD" %s MSG "%s"' % (aka, scratch('bad')),
    ]
    with open(scratch('settings'), 'w') as out:
        out.write('\n'.join(settings) + '\n')
    run = subprocess.run([crashmail, 'SETTINGS', scratch('settings'), 'SCAN'], cwd=work,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=60)
    log = ''
    if os.path.exists(scratch('log')):
        with open(scratch('log'), encoding='latin-1') as file:
            log = file.read()
    packets = []
    for root, _, names in os.walk(scratch('outbound')):
        for name in sorted(names):
            if name[-4:].lower() in ('.out', '.cut', '.hut', '.dut'):
                with open(os.path.join(root, name), 'rb') as file:
                    packets.append(file.read())
    return run.returncode, log or run.stdout.decode('latin-1'), packets


def check(path, expect, crashmail):
    with open(path, 'rb') as file:
        data = file.read()
    problems = []
    message = read_message(data)
    shown = lambda raw: raw.decode('cp437')
    for key in ('from', 'to', 'subject'):
        if shown(message[key]) != getattr(expect, key):
            problems.append('%s is %r, expected %r' % (key, shown(message[key]), getattr(expect, key)))
    for key in ('orig', 'dest'):
        if message[key] != getattr(expect, key):
            problems.append('%s is %s, expected %s' % (key, message[key], getattr(expect, key)))
    if message['attribute'] != int(expect.attr, 0):
        problems.append('attribute is 0x%04x, expected %s' % (message['attribute'], expect.attr))
    if message['attribute'] & (LOCAL | SENT) != LOCAL:
        problems.append('a tosser exports only local, unsent netmail (attribute 0x%04x)' % message['attribute'])

    zone = int(message['orig'].split(':')[0]) or 2
    work = tempfile.mkdtemp(prefix='ftn_check-')
    try:
        code, log, packets = toss(data, zone, crashmail, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    exported = re.search(r'Exporting message #\d+ from "(.*)" to "(.*)" at (\S+)', log)
    if code != 0:
        problems.append('crashmail ended with %d' % code)
    if not exported:
        return problems + ['crashmail did not export the message:\n' + log]
    if exported.group(3) != re.sub(r'^0:', '%d:' % zone, message['dest']):
        problems.append('crashmail routes it to %s, the message says %s' % (exported.group(3), message['dest']))
    if len(packets) != 1:
        return problems + ['crashmail wrote %d packets, expected one' % len(packets)]
    packed = read_packet(packets[0])
    if len(packed) != 1:
        return problems + ['the packet holds %d messages, expected one' % len(packed)]
    packed = packed[0]
    for key in ('from', 'to', 'subject', 'date'):
        if packed[key] != message[key]:
            problems.append('%s became %r in the packet' % (key, packed[key]))
    for key in ('origNet', 'origNode', 'destNet', 'destNode', 'cost'):
        if packed[key] != message[key]:
            problems.append('%s became %d in the packet' % (key, packed[key]))
    if packed['attribute'] != message['attribute'] & PACKED_ATTRIBUTES:
        problems.append('attribute became 0x%04x in the packet' % packed['attribute'])
    body = message['body'] if message['body'].endswith(b'\r') else message['body'] + b'\r'
    if not packed['body'].startswith(body):
        problems.append('the body changed on its way into the packet')
    elif not re.fullmatch(rb'(\x01Via [^\r]*\r)*', packed['body'][len(body):]):
        problems.append('crashmail added more than Via lines: %r' % packed['body'][len(body):])
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('msgfile')
    for option in ('from', 'to', 'subject', 'orig', 'dest', 'attr'):
        parser.add_argument('--' + option, required=True)
    parser.add_argument('--crashmail', default=shutil.which('crashmail') or '/usr/bin/crashmail')
    expect = parser.parse_args()
    if not os.access(expect.crashmail, os.X_OK):
        print('ftn_check: FAIL crashmail is not installed (Debian package crashmail)')
        return 2
    try:
        problems = check(expect.msgfile, expect, expect.crashmail)
    except (OSError, ValueError, subprocess.TimeoutExpired) as error:
        problems = [str(error)]
    for problem in problems:
        print('ftn_check: ' + problem)
    print('ftn_check: ' + ('FAIL' if problems else 'OK'))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
