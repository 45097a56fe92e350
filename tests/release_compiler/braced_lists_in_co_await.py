#!/usr/bin/env python3
"""Fails on a braced list inside a co_await expression anywhere under src (`co_await run({host})`,
`co_await apply(QVariantMap{{key, value}})`): the release compiler (g++ 12) refuses it with "array
used as initializer", which the tests' own build (clang) never shows, so ./run.sh stops building. The
list is named before the wait instead. Lambda bodies, empty braces and designated initializers
(`{.duration = ...}`), which it compiles, are left alone.

Usage: braced_lists_in_co_await.py <source root>
"""

import importlib.util
import pathlib
import re
import sys

# Comments and literals are blanked as the QML check does it (C++ shares its quotes and comments).
_spec = importlib.util.spec_from_file_location(
    "check_qml", pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-qml.py")
_check_qml = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_check_qml)


def strip_code(source):
    """The source with comments and the contents of string and character literals blanked; digit
    separators (1'000'000) go first, since they are no quotes."""
    return _check_qml.strip_code(re.sub(r"(?<=[0-9A-Fa-f])'(?=[0-9A-Fa-f])", "", source))


# What ends the text before a brace that opens a lambda's body rather than a list.
LAMBDA_BODY = re.compile(r"(\)|\]|\bmutable|->\s*[\w:<>, ]+)$")


def faults(path, code):
    found = []
    for m in re.finditer(r"\bco_await\b", code):
        i, depth = m.end(), 0
        while i < len(code):
            c = code[i]
            if c in "([{":
                if c == "{":
                    before = code[m.end():i].rstrip()
                    after = code[i + 1:].lstrip()
                    if not after.startswith((".", "}")) and not LAMBDA_BODY.search(before):
                        found.append(f"{path}:{code.count(chr(10), 0, i) + 1}: a braced list inside co_await")
                        break
                depth += 1
            elif c in ")]}":
                if depth == 0:
                    break
                depth -= 1
            elif c == ";" and depth == 0:
                break
            i += 1
    return found


def main():
    root = pathlib.Path(sys.argv[1])
    found = []
    for path in sorted(root.rglob("*")):
        if path.suffix in (".cpp", ".h"):
            found += faults(path.relative_to(root), strip_code(path.read_text(encoding="utf-8")))
    for fault in found:
        print(fault)
    if found:
        print("Name the list in a variable before the co_await (docs/ARCHITECTURE.md, Coroutine pitfall).")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
