#!/usr/bin/env python3
"""Source checks of the product QML (src/ui): fails on

- a Text, Label, TextEdit or TextArea whose textFormat is left automatic (not set, or Text.AutoText).
  Names, labels, log lines and titles come from subscriptions, the core and the panel; read as rich
  text they could restyle themselves and make the client fetch any address or draw a local file.
  A place that shows our own rich catalogue text sets its format explicitly. TextInput and
  TextField are left out: they never read markup.
- a console.log or console.debug call: a debug print left behind.

Usage: check-qml.py [root]   (the repository root; the script's own checkout when omitted)
"""

import pathlib
import re
import sys

TEXT_TYPES = {"Text", "Label", "TextEdit", "TextArea"}
DEBUG_PRINT = re.compile(r"\bconsole\.(log|debug)\s*\(")
AUTOMATIC = re.compile(r"^\s*(Text\.)?AutoText\b")


def strip_code(source):
    """The source with comments and string contents blanked (same length, same line breaks)."""
    out = []
    i, n = 0, len(source)
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            end = source.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", source[i:end]))
            i = end
        elif c in "\"'`":
            j = i + 1
            while j < n and source[j] != c:
                j += 2 if source[j] == "\\" else 1
            closed = j < n
            out.append(c + re.sub(r"[^\n]", " ", source[i + 1:j]) + (c if closed else ""))
            i = j + 1 if closed else n
        else:
            out.append(c)
            i += 1
    return "".join(out)


OPEN = re.compile(r"(?<![\w.])((?:[A-Za-z_]\w*\.)?([A-Z]\w*))\s*\{")
FORMAT = re.compile(r"(?<![\w.])textFormat\s*:\s*([^\n;]*)")


def text_format_faults(path, source):
    code = strip_code(source)
    faults = []
    # Each open brace: the type it opens (or None), its line, and whether textFormat was given.
    stack = []
    i = 0
    while i < len(code):
        c = code[i]
        if c == "{":
            match = None
            for m in OPEN.finditer(code, max(0, i - 80), i + 1):
                if m.end() == i + 1:
                    match = m
            kind = match.group(2) if match and match.group(2) in TEXT_TYPES else None
            stack.append([kind, code.count("\n", 0, i) + 1, None])
        elif c == "}":
            if stack:
                kind, line, fmt = stack.pop()
                if kind and (fmt is None or AUTOMATIC.match(fmt)):
                    faults.append(f"{path}:{line}: {kind} without an explicit textFormat"
                                  " (set textFormat: Text.PlainText for outside text)")
        elif code.startswith("textFormat", i) and stack and stack[-1][0]:
            m = FORMAT.match(code, i)
            if m and (i == 0 or not (code[i - 1].isalnum() or code[i - 1] in "._")):
                # The value as written (strings blanked do not matter for Text.X names).
                stack[-1][2] = m.group(1).strip()
        i += 1
    return faults


def debug_print_faults(path, source):
    code = strip_code(source)
    return [f"{path}:{code.count(chr(10), 0, m.start()) + 1}: {m.group(0).rstrip('(').strip()} left in"
            for m in DEBUG_PRINT.finditer(code)]


def main():
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    ui = root / "src" / "ui"
    faults = []
    for path in sorted(ui.rglob("*")):
        if path.suffix not in (".qml", ".js") or not path.is_file():
            continue
        source = path.read_text(encoding="utf-8")
        rel = path.relative_to(root)
        if path.suffix == ".qml":
            faults += text_format_faults(rel, source)
        faults += debug_print_faults(rel, source)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) in the product QML")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
