#!/usr/bin/env python3
"""Fails on a braced list inside a co_await expression anywhere under src (`co_await run({host})`,
`co_await apply(QVariantMap{{key, value}})`): the release compiler (g++ 12) refuses it with "array
used as initializer", which the tests' own build (clang) never shows, so ./run.sh stops building. The
list is named before the wait instead. Lambda bodies, empty braces and designated initializers
(`{.duration = ...}`), which it compiles, are left alone.

Usage: braced_lists_in_co_await.py <source root>
"""

import pathlib
import re
import sys


def strip_code(source):
    """The source with comments and the contents of string and character literals blanked."""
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
        elif c == '"' or (c == "'" and not (source[i - 1:i].isdigit() and source[i + 1:i + 2].isdigit())):
            j = i + 1
            while j < n and source[j] != c:
                j += 2 if source[j] == "\\" else 1
            out.append(c + re.sub(r"[^\n]", " ", source[i + 1:j]) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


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
