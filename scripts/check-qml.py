#!/usr/bin/env python3
"""Source checks of the product QML (src/ui): fails on

- a Text, Label, TextEdit or TextArea whose textFormat is left automatic (not set, or Text.AutoText).
  Names, labels, log lines and titles come from subscriptions, the core and the panel; read as rich
  text they could restyle themselves and make the client fetch any address or draw a local file.
  A place that shows our own rich catalogue text sets its format explicitly. TextInput and
  TextField are left out: they never read markup.
- a console.log or console.debug call: a debug print left behind.
- a binding that calls a text lookup of the current language (`AppLocalizations.text(key)`, the other
  invokable lookups of the catalogue, and the few singletons' lookups below) and reads nothing that
  tells of a language switch. A call of an invokable records no dependency, so QML never evaluates
  such a binding again and the page keeps the old language until it is made anew. A binding is tied
  to the language when it reads a notifying property of the catalogue (`AppLocalizations.preview`,
  `AppLocalizations.localeName`; `ConfigTexts.localeName`, `ComponentTexts.texts`), itself or in a
  function of the same file that it calls. Functions of the file that a binding calls count as part of
  it; a function written inside a binding counts only where the binding calls it at once (an argument
  of a call, such as `map`'s), not where it is the value handed on (`validator: (text) => ...`).
  Signal handlers and functions called only from them run once, when they are told, and are not
  bindings.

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


# The singletons whose invokables answer texts of the current language, besides the catalogue's own
# (read from its header), and the reads that tie a binding to the language.
LOOKUPS = {
    "ConfigTexts": {"keepAliveError", "testUrlError", "geoIntervalError", "requiredError", "withUnit",
                    "userAgentText", "geoUpdateHint", "resources"},
    "ComponentTexts": {"text", "withLabel"},
    "Shell": {"pageLabelText"},
    "ToolsFormat": {"bindingText", "actionText", "variantLabel", "strategyLabel", "overrideTitle",
                    "overrideSubtitle", "aboutTitle", "creditsText", "fileNameError", "addressError"},
    "App.profiles": {"text", "validateImportInput", "validateName", "validateUrl", "validateInterval"},
    "App.overrides": {"text"},
}
TIES = re.compile(r"(?<![\w.$])(?:AppLocalizations\s*\.\s*\w+(?![\w$]|\s*\()|ConfigTexts\s*\.\s*localeName\b"
                  r"|ComponentTexts\s*\.\s*texts\b)")
CATALOGUE_HEADER = pathlib.Path("src") / "l10n" / "app_localizations.h"


def catalogue_lookups(root):
    """The catalogue's invokable text lookups, from its header."""
    header = (root / CATALOGUE_HEADER).read_text(encoding="utf-8")
    return set(re.findall(r"Q_INVOKABLE\s+(?:static\s+)?QString\s+(\w+)\s*\(", header))


def lookup_pattern(catalogue):
    """A pattern of every lookup call: group 1 is the object, group 2 the method."""
    table = dict(LOOKUPS)
    table["AppLocalizations"] = set(catalogue)
    objects = "|".join(re.escape(o).replace(r"\.", r"\s*\.\s*") for o in sorted(table, key=len, reverse=True))
    pattern = re.compile(r"(?<![\w.$])(" + objects + r")\s*\.\s*(\w+)\s*\(")
    return pattern, {re.sub(r"\s", "", o): methods for o, methods in table.items()}


OBJECT_START = re.compile(r"((?:[A-Za-z_]\w*\.)*[A-Z]\w*)(\s+on\s+[\w.]+)?\s*\{")
CLOSERS = {")": "(", "]": "[", "}": "{"}
# A line that ends in one of these goes on in the next; a member never starts with one.
CONTINUES = set("+-*/%&|^!~?:=<>,.([{")


class QmlFile:
    """The bindings and member functions of one QML source (its code with comments and strings
    blanked): bindings as (name, start, end), functions by name as (start, end) of their bodies."""

    def __init__(self, code):
        self.code = code
        self.bindings = []
        self.functions = {}
        self.ids = set()
        i = self.skip(0)
        # Imports and pragmas up to the root object.
        while True:
            m = re.compile(r"(import|pragma)\b[^\n]*").match(code, i)
            if not m:
                break
            i = self.skip(m.end())
        m = OBJECT_START.match(code, i)
        if m:
            self.body(m.end())

    def skip(self, i):
        while i < len(self.code) and (self.code[i].isspace() or self.code[i] == ";"):
            i += 1
        return i

    def matching(self, i):
        """The index just past the bracket that closes the one at i."""
        stack = []
        code = self.code
        while i < len(code):
            c = code[i]
            if c in "([{":
                stack.append(c)
            elif c in CLOSERS:
                if stack:
                    stack.pop()
                if not stack:
                    return i + 1
            i += 1
        return len(code)

    def expression_end(self, i, limit=None, stops=";"):
        """Where an expression that starts at i ends (at limit at the latest): one of stops or an
        unmatched closing bracket, or a line break after which nothing continues it."""
        code = self.code
        limit = len(code) if limit is None else limit
        depth = 0
        last = ""
        while i < limit:
            c = code[i]
            if c in "([{":
                depth += 1
            elif c in CLOSERS:
                if depth == 0:
                    return i
                depth -= 1
            elif depth == 0 and c in stops:
                return i
            elif depth == 0 and c == "\n":
                j = self.skip(i)
                following = code[j] if j < len(code) else ""
                if last and last not in CONTINUES and following not in CONTINUES:
                    return i
            if not c.isspace():
                last = c
            i += 1
        return limit

    def value(self, name, i):
        """The value of a member "name:" that starts at i: an object, a list of objects or an
        expression (a binding, unless name is a handler's)."""
        code = self.code
        i = self.skip(i)
        m = OBJECT_START.match(code, i)
        if m:
            return self.body(m.end())
        if code.startswith("[", i):
            j = self.skip(i + 1)
            if OBJECT_START.match(code, j):
                while True:
                    m = OBJECT_START.match(code, j)
                    if not m:
                        break
                    j = self.skip(self.body(m.end()))
                    if code.startswith(",", j):
                        j = self.skip(j + 1)
                return j + 1 if code.startswith("]", j) else j
        end = self.matching(i) if code.startswith("{", i) else self.expression_end(i)
        if not re.match(r"on[A-Z]", name.split(".")[-1]):
            self.bindings.append((name, i, end))
        return end

    def body(self, i):
        """Reads the members of an object whose "{" ends just before i; answers the index past its "}"."""
        code = self.code
        while True:
            i = self.skip(i)
            if i >= len(code):
                return i
            if code[i] == "}":
                return i + 1
            if code[i] == ",":
                i += 1
                continue
            m = re.compile(r"(?:(?:default|required|readonly)\s+)*property\s+[\w.<>]+\s+(\w+)\s*").match(code, i)
            if m:
                i = self.value(m.group(1), m.end() + 1) if code.startswith(":", m.end()) else m.end()
                continue
            m = re.compile(r"function\s+(\w+)\s*\(").match(code, i)
            if m:
                j = self.matching(m.end() - 1)
                j = code.find("{", j)
                if j < 0:
                    return len(code)
                end = self.matching(j)
                self.functions[m.group(1)] = (j, end)
                i = end
                continue
            m = re.compile(r"signal\s+\w+\s*").match(code, i)
            if m:
                i = self.matching(m.end()) if code.startswith("(", m.end()) else m.end()
                continue
            m = re.compile(r"enum\s+\w+\s*\{").match(code, i)
            if m:
                i = self.matching(m.end() - 1)
                continue
            m = re.compile(r"component\s+\w+\s*:\s*").match(code, i)
            if m:
                i = self.value("component", m.end())
                continue
            m = re.compile(r"id\s*:\s*(\w+)").match(code, i)
            if m:
                self.ids.add(m.group(1))
                i = m.end()
                continue
            m = OBJECT_START.match(code, i)
            if m:
                i = self.body(m.end())
                continue
            m = re.compile(r"([A-Za-z_][\w.]*)\s*(:|\{)").match(code, i)
            if m:
                i = self.value(m.group(1), m.end()) if m.group(2) == ":" else self.body(m.end())
                continue
            i += 1  # nothing this reader knows: step over it

    def deferred_spans(self, start, end):
        """The functions written between start and end that are handed on rather than called there:
        those that are no argument of a call."""
        code = self.code
        spans = []
        for m in re.finditer(r"=>|\bfunction\b", code[start:end]):
            at = start + m.start()
            if m.group(0) == "=>":
                j = at - 1
                while j > start and code[j].isspace():
                    j -= 1
                if code[j] == ")":
                    depth = 0
                    while j >= start:
                        depth += {")": 1, "(": -1}.get(code[j], 0)
                        if depth == 0:
                            break
                        j -= 1
                else:
                    while j > start and (code[j - 1].isalnum() or code[j - 1] in "_$"):
                        j -= 1
                begin = j
                k = self.skip(at + 2)
                body_end = self.matching(k) if code.startswith("{", k) else self.expression_end(k, end, ",;")
            else:
                begin = at
                k = code.find("{", at)
                body_end = self.matching(k) if 0 <= k < end else end
            if not self.is_argument(begin, start):
                spans.append((begin, body_end))
        return spans

    def is_argument(self, begin, start):
        """Whether the function that begins at begin is an argument of a call."""
        code = self.code
        j = begin - 1
        while j >= start and code[j].isspace():
            j -= 1
        if j < start:
            return False
        if code[j] == ",":
            # The bracket that holds the list.
            depth = 0
            while j >= start:
                c = code[j]
                if c in CLOSERS:
                    depth += 1
                elif c in "([{":
                    if depth == 0:
                        break
                    depth -= 1
                j -= 1
            if j < start:
                return False
        if code[j] != "(":
            return False
        k = j - 1
        while k >= start and code[k].isspace():
            k -= 1
        return k >= start and (code[k].isalnum() or code[k] in "_$)]")


def language_binding_faults(path, source, lookups):
    pattern, table = lookups
    code = strip_code(source)
    qml = QmlFile(code)

    def line_of(i):
        return code.count("\n", 0, i) + 1

    def scan(start, end):
        """The lookup calls (index, "Object.method"), whether a tie is read, and the calls of the
        file's functions, between start and end outside the functions handed on there."""
        spans = qml.deferred_spans(start, end)

        def live(i):
            return not any(b <= i < e for b, e in spans)

        calls = [(m.start(), re.sub(r"\s", "", m.group(1)) + "." + m.group(2))
                 for m in pattern.finditer(code, start, end)
                 if live(m.start()) and m.group(2) in table[re.sub(r"\s", "", m.group(1))]]
        tied = any(live(m.start()) for m in TIES.finditer(code, start, end))
        called = set()
        for m in re.finditer(r"(?<![\w$])(?:(\w+)\s*\.\s*)?(\w+)\s*\(", code[start:end]):
            owner, name = m.group(1), m.group(2)
            if name in qml.functions and (owner is None or owner in qml.ids) and live(start + m.start()):
                called.add((start + m.start(), name))
        return calls, tied, called

    # Per function: its own lookups, whether it reads a tie (itself or through the functions it calls).
    scanned = {name: scan(*span) for name, span in qml.functions.items()}
    tied_functions = {name for name, (_, tied, _) in scanned.items() if tied}
    untied_lookup = {name for name, (calls, _, _) in scanned.items() if calls}
    changed = True
    while changed:
        changed = False
        for name, (_, _, called) in scanned.items():
            names = {n for _, n in called}
            if name not in tied_functions and names & tied_functions:
                tied_functions.add(name)
                changed = True
            if name not in untied_lookup and names & (untied_lookup - tied_functions):
                untied_lookup.add(name)
                changed = True
    untied_lookup -= tied_functions

    faults = []
    for name, start, end in qml.bindings:
        calls, tied, called = scan(start, end)
        if tied or any(n in tied_functions for _, n in called):
            continue
        found = {}
        for i, what in sorted(calls + [(i, n + "()") for i, n in called if n in untied_lookup]):
            found.setdefault(line_of(i), []).append(what)
        for line, whats in found.items():
            faults.append(f"{path}:{line}: {', '.join(dict.fromkeys(whats))} in the binding of \"{name}\" with"
                          " nothing tied to the language (read the catalogue's property, e.g."
                          " AppLocalizations.key, or AppLocalizations.localeName first)")
    return faults


def main():
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    ui = root / "src" / "ui"
    lookups = lookup_pattern(catalogue_lookups(root))
    faults = []
    for path in sorted(ui.rglob("*")):
        if path.suffix not in (".qml", ".js") or not path.is_file():
            continue
        source = path.read_text(encoding="utf-8")
        rel = path.relative_to(root)
        if path.suffix == ".qml":
            faults += text_format_faults(rel, source)
            faults += language_binding_faults(rel, source, lookups)
        faults += debug_print_faults(rel, source)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) in the product QML")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
