#!/usr/bin/env python3
"""Checks the rules of the layers that include roots alone cannot enforce.

  check_layers.py ROOT [--roots FILE...]

Under ROOT (the project, or a tree laid out like it):
  - every include of a product source or header names a layer folder and a
    file in it ("terminal/port.h"): none holds "..", none is absolute, none
    is made by a macro, none is a bare name found beside the source;
  - no layer declares a function (or an extern variable) of another layer by
    hand, at file scope, inside a block or under a language linkage
    (extern "C++"): a layer reaches another one only through its headers.
Each FILE given with --roots (written by the build, one per library) lists
the library's include directories and compile options as the compiler gets
them; an include directory inside the sources, a layer root of a library it
does not link, or an option that adds an include directory by hand is a
fault.
Each finding is printed as FILE:LINE: TEXT; the exit code is 1 when there is one.
"""
import pathlib
import re
import sys

# The host layer is a folder of libraries, each a layer of its own.
LAYERS = ["platform/process", "platform/dos", "platform/console", "platform/line", "platform/watch",
          "platform/events", "session", "localscreen", "terminal", "runtime", "netmail",
          "shared", "door", "setup", "tools/dropconv", "tools/doorlaunch", "tools/formreader",
          "tools/vorn-run", "tools/vorn-forms", "tools/vorn-watch", "tools/mkdropfiles"]

INCLUDE = re.compile(r'^\s*#\s*include\b\s*(.*)$')
INCLUDE_NAME = re.compile(r'^["<]([^">]*)[">]')
# A function's name, declared: a return type, the name, "(".
FUNCTION = re.compile(r'^(?!(?:return|using|typedef|new|delete|throw|case|else|goto|co_return|co_await|co_yield)\b|#)'
                      r'(?:[\w:<>,*&\[\]]+\s+)+[*&]*([A-Za-z_]\w*)\s*\(')
EXTERN = re.compile(r'^extern\s+[^;(]*?\b([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*;')
# A language linkage in front of a declaration or a block of them.
LINKAGE = re.compile(r'extern\s*"C(?:\+\+)?"\s*')
# Options that add an include directory of their own.
INCLUDE_OPTION = re.compile(r'^(?:-I|-iquote|-isystem|-idirafter|-iprefix|-iwithprefix|-include|--include)')


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
    text = re.sub(r'//[^\n]*', '', text)
    return LINKAGE.sub('', text)


def statements(text, block_scope=False):
    """Statements of the text: (line number, text up to the first ";" or
    "{"). At file scope those that start at column 0; with block_scope
    those indented, as inside a function or a block."""
    lines = text.split('\n')
    i = 0
    while i < len(lines):
        line = lines[i]
        indented = line[:1].isspace()
        if line.strip() and line.strip()[0] not in '#}' and indented == block_scope:
            start = i
            joined = line.strip()
            while not re.search(r'[;{}]', joined) and i + 1 < len(lines):
                i += 1
                joined += ' ' + lines[i].strip()
            # A label or access specifier in front ("default:", "public:") is no type.
            yield start + 1, re.sub(r'^(?:\w+\s*:(?!:)\s*)+', '', joined)
        i += 1


def declared_names(path):
    """Names a header declares at file scope: functions and extern variables."""
    names = set()
    for _, statement in statements(strip_comments(path.read_text(errors='replace'))):
        for pattern in (FUNCTION, EXTERN):
            found = pattern.match(statement)
            if found and found.group(1) != 'operator':
                names.add(found.group(1))
    return names


def hand_declarations(path):
    """(line, name) of each function or extern variable declared, not
    defined, at file scope or inside a block."""
    text = strip_comments(path.read_text(errors='replace'))
    for block_scope in (False, True):
        for number, statement in statements(text, block_scope):
            head = re.split(r'[;{}]', statement, maxsplit=1)[0]
            if statement[len(head):len(head) + 1] != ';' or '=' in head:
                continue
            for pattern in (FUNCTION, EXTERN):
                found = pattern.match(statement)
                if found:
                    yield number, found.group(1)


def include_findings(path, shown):
    for number, line in enumerate(path.read_text(errors='replace').split('\n'), 1):
        found = INCLUDE.match(line)
        if not found:
            continue
        named = INCLUDE_NAME.match(found.group(1).strip())
        if not named:
            yield f'{shown}:{number}: include made by a macro: {line.strip()}'
            continue
        name = named.group(1)
        parts = pathlib.PurePosixPath(name).parts
        if name.startswith('/'):
            yield f'{shown}:{number}: absolute include: {line.strip()}'
        elif '..' in parts:
            yield f'{shown}:{number}: include holds "..": {line.strip()}'
        elif found.group(1).strip().startswith('"') and (len(parts) < 2 or '/'.join(parts[:-1]) not in LAYERS):
            yield f'{shown}:{number}: include names no layer folder (found beside the source): {line.strip()}'


def root_findings(roots_file):
    """The faults in one library's include directories and compile options."""
    entries = [line.split(' ', 1) for line in roots_file.read_text().split('\n') if ' ' in line]
    values = {}
    for kind, value in entries:
        values.setdefault(kind, []).append(value)
    library = values.get('library', ['?'])[0]
    source = pathlib.PurePosixPath(values['source'][0])
    binary = pathlib.PurePosixPath(values['binary'][0])
    layers = pathlib.PurePosixPath(values['layers'][0])
    allowed = set(values.get('allowed', []))

    def within(path, directory):
        return path == directory or directory in path.parents

    for directory in values.get('include', []):
        path = pathlib.PurePosixPath(directory)
        if within(path, source) and not within(path, binary):
            yield f'{library}: include directory {directory} lies in the sources: a layer sees headers only through the roots of the libraries it links'
        elif layers in path.parents and path.relative_to(layers).parts[0] not in allowed:
            yield f'{library}: include directory {directory} is the root of a library it does not link'
    for option in values.get('option', []):
        if INCLUDE_OPTION.match(option):
            yield f'{library}: compile option {option} adds an include directory by hand: a layer sees headers only through the roots of the libraries it links'


def main():
    args = sys.argv[1:]
    roots = []
    if '--roots' in args:
        at = args.index('--roots')
        roots = [pathlib.Path(p) for p in args[at + 1:]]
        args = args[:at]
    root = pathlib.Path(args[0] if args else '.')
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
            findings.extend(include_findings(path, shown))
            for number, name in hand_declarations(path):
                others = owners.get(name, set()) - {layer}
                if others and layer not in owners.get(name, set()):
                    findings.append(f'{shown}:{number}: declares {name} of {", ".join(sorted(others))}/ by hand')
    for roots_file in roots:
        findings.extend(root_findings(roots_file))
    for finding in findings:
        print(finding)
    if findings:
        print(f'{len(findings)} layering fault(s) under {root}: a layer reaches another only through the '
              'headers of the libraries it links')
        return 1
    print(f'layers under {root}: every include names a layer folder, no hand-made declaration, no extra root')
    return 0


if __name__ == '__main__':
    sys.exit(main())
