#!/usr/bin/env python3
"""Checks two rules of the layers that include roots cannot enforce.

Under ROOT (the project, or a tree laid out like it):
  - no include of a product source or header holds "..": a header is named
    from its layer's folder, never found by walking out of another one;
  - no layer declares a function (or an extern variable) of another layer by
    hand: a layer reaches another one only through that layer's headers.
Each finding is printed as FILE:LINE: TEXT; the exit code is 1 when there is one.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "session", "localscreen", "terminal", "runtime", "netmail",
          "shared", "door", "setup", "tools"]

INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]*)[">]')
# A function's name at file scope: a return type, the name, "(".
FUNCTION = re.compile(r'^(?!return\b|using\b|typedef\b|#)(?:[\w:<>,*&\[\]]+\s+)+[*&]*([A-Za-z_]\w*)\s*\(')
EXTERN = re.compile(r'^extern\s+(?!"C")[^;(]*?\b([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*;')


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def statements(text):
    """File-scope statements that start at column 0: (line number, text up
    to the first ";" or "{")."""
    lines = text.split('\n')
    i = 0
    while i < len(lines):
        line = lines[i]
        if line and not line[0].isspace() and line[0] not in '#}':
            start = i
            joined = line
            while not re.search(r'[;{]', joined) and i + 1 < len(lines):
                i += 1
                joined += ' ' + lines[i].strip()
            yield start + 1, joined
        i += 1


def declared_names(path):
    """Names a header declares: functions and extern variables."""
    names = set()
    for _, statement in statements(strip_comments(path.read_text(errors='replace'))):
        for pattern in (FUNCTION, EXTERN):
            found = pattern.match(statement)
            if found and found.group(1) != 'operator':
                names.add(found.group(1))
    return names


def hand_declarations(path):
    """(line, name) of each function or extern variable declared, not defined."""
    for number, statement in statements(strip_comments(path.read_text(errors='replace'))):
        head = re.split(r'[;{]', statement, maxsplit=1)[0]
        ends = statement[len(head):len(head) + 1]
        if ends != ';':
            continue
        for pattern in (FUNCTION, EXTERN):
            found = pattern.match(statement)
            if found:
                yield number, found.group(1)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.')
    files = {layer: sorted(p for p in (root / layer).glob('*') if p.suffix in ('.cpp', '.h', '.in'))
             for layer in LAYERS if (root / layer).is_dir()}
    owners = {}
    for layer, paths in files.items():
        for path in paths:
            if path.suffix in ('.h', '.in'):
                for name in declared_names(path):
                    owners.setdefault(name, set()).add(layer)
    findings = []
    for layer, paths in files.items():
        for path in paths:
            shown = path.relative_to(root)
            for number, line in enumerate(path.read_text(errors='replace').split('\n'), 1):
                found = INCLUDE.match(line)
                if found and '..' in pathlib.PurePosixPath(found.group(1)).parts:
                    findings.append(f'{shown}:{number}: include holds "..": {line.strip()}')
            for number, name in hand_declarations(path):
                others = owners.get(name, set()) - {layer}
                if others and layer not in owners.get(name, set()):
                    findings.append(f'{shown}:{number}: declares {name} of {", ".join(sorted(others))}/ by hand')
    for finding in findings:
        print(finding)
    if findings:
        print(f'{len(findings)} layering fault(s) under {root}')
        return 1
    print(f'layers under {root}: no ".." include, no hand-made declaration')
    return 0


if __name__ == '__main__':
    sys.exit(main())
