#!/usr/bin/env python3
"""Compares the argument messages of tests/fixtures/l10n/fixed_texts.json with the reference tables of
translated argument messages (tests/fixtures/l10n/translated_arguments.txt), so the fixed texts the
catalogue tests hold the tables to are exactly those of the reference."""

import json
import sys

sys.dont_write_bytecode = True  # keep the source tree free of cache folders

from extract_english import ROOT, parse_expression

FIXED = ROOT / "tests/fixtures/l10n/fixed_texts.json"
TABLES = ROOT / "tests/fixtures/l10n/translated_arguments.txt"


def expected_messages():
    """lang -> key -> {category: text}; rows have 5 cells (Japanese and Chinese), 4 (Russian, one form)
    or 6 (Russian one, few, many, other)."""
    out = {"ja": {}, "ru": {}, "zh_CN": {}}
    for line in TABLES.read_text(encoding="utf-8").splitlines():
        if not line.startswith("| `m"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        key = cells[1].strip("`")
        if len(cells) == 5:
            out["ja"][key] = {"other": parse_expression(cells[3])[1]}
            out["zh_CN"][key] = {"other": parse_expression(cells[4])[1]}
        elif len(cells) == 4:
            out["ru"][key] = {"other": parse_expression(cells[3])[1]}
        elif len(cells) == 6:
            out["ru"][key] = {c: parse_expression(e)[1] for c, e in zip(("one", "few", "many", "other"), cells[2:])}
        else:
            raise ValueError(f"cannot read row {line!r}")
    return out


def main():
    fixed = json.loads(FIXED.read_text(encoding="utf-8"))
    problems = 0
    for lang, messages in expected_messages().items():
        if len(messages) != 15:
            print(f"{lang}: {len(messages)} reference messages, expected 15", file=sys.stderr)
            problems += 1
        for key, forms in messages.items():
            got = {k: v for k, v in fixed[lang].get(key, {}).items() if k != "arg"}
            if got != forms:
                print(f"{lang} {key}: fixture {got} differs from reference {forms}", file=sys.stderr)
                problems += 1
    print(f"fixed argument messages: {problems} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
