#!/usr/bin/env python3
"""Builds the English catalogue file from the reference list of English texts.

The reference list (tests/fixtures/l10n/english_texts.txt) keeps every key with its English text in
the form the product documentation uses:

    - `cancel` "Cancel"
    - `daysAgo` (one-argument message `m0`, argument: count): one "1 day ago"; other *count* + " days ago"
    - `dataCollectionContent`: three lines, joined by line feeds: "first"; "second"; "third"

The catalogue files (src/l10n/catalogue/<lang>.json) hold one entry per key in code-unit order: a plain
text is a JSON string, a message that takes one argument is an object
{"arg": "count" | "label", "<plural category>": "text with {count} or {label}", ...}.

Usage: extract_english.py [--check]   (--check compares instead of writing; exit 1 on a difference)
"""

import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCE = ROOT / "tests/fixtures/l10n/english_texts.txt"
TARGET = ROOT / "src/l10n/catalogue/en.json"

LINE = re.compile(r"^- `(?P<key>[A-Za-z0-9_]+)`(?P<rest>.*)$")
PIECE = re.compile(r'\*(count|label)\*|"((?:[^"\\]|\\.)*)"')


def parse_expression(expr):
    """'*count* + " days ago"' -> ('count', '{count} days ago')."""
    out = []
    arg = None
    for part in expr.split(" + "):
        part = part.strip()
        m = PIECE.fullmatch(part)
        if not m:
            raise ValueError(f"cannot read piece {part!r} of {expr!r}")
        if m.group(1):
            arg = m.group(1)
            out.append("{" + arg + "}")
        else:
            out.append(m.group(2))
    return arg, "".join(out)


def parse_message(key, rest):
    m = re.match(r"^ \(one-argument message `m\d+`, argument: (count|label)\): (.*)$", rest)
    if not m:
        return None
    arg, body = m.group(1), m.group(2)
    entry = {"arg": arg}
    forms = re.split(r"; (?=(?:one|few|many|other) )", body)
    if len(forms) == 1 and not re.match(r"^(one|few|many|other) ", body):
        entry["other"] = parse_expression(body)[1]
        return entry
    for form in forms:
        category, expr = form.split(" ", 1)
        entry[category] = parse_expression(expr)[1]
    return entry


def parse(text):
    entries = {}
    for raw in text.splitlines():
        m = LINE.match(raw)
        if not m:
            continue
        key, rest = m.group("key"), m.group("rest")
        if key in entries:
            raise ValueError(f"key {key} twice")
        message = parse_message(key, rest)
        if message is not None:
            entries[key] = message
            continue
        lines = re.match(r"^: \w+ lines, joined by line feeds: (.*)$", rest)
        if lines:
            entries[key] = "\n".join(re.findall(r'"([^"]*)"', lines.group(1)))
            continue
        plain = re.match(r'^ "(.*)"$', rest)
        if not plain:
            raise ValueError(f"cannot read line {raw!r}")
        entries[key] = plain.group(1)
    ordered = dict(sorted(entries.items(), key=lambda kv: kv[0].encode("utf-16-be")))
    if list(ordered) != list(entries):
        raise ValueError("reference list is not in code-unit order")
    return ordered


def render(entries):
    return json.dumps(entries, ensure_ascii=False, indent=2) + "\n"


def main(argv):
    entries = parse(SOURCE.read_text(encoding="utf-8"))
    text = render(entries)
    if "--check" in argv:
        current = TARGET.read_text(encoding="utf-8") if TARGET.exists() else ""
        if current != text:
            print(f"{TARGET} differs from the reference list", file=sys.stderr)
            return 1
        print(f"{len(entries)} keys match")
        return 0
    TARGET.parent.mkdir(parents=True, exist_ok=True)
    TARGET.write_text(text, encoding="utf-8")
    args = sum(1 for v in entries.values() if isinstance(v, dict))
    print(f"wrote {TARGET.relative_to(ROOT)}: {len(entries)} keys, {args} with an argument")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
