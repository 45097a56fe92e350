#!/usr/bin/env python3
"""The product QML check itself: each case is a QML source and the faults it must report."""

import importlib.util
import pathlib
import sys
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-qml.py"
spec = importlib.util.spec_from_file_location("check_qml", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

CASES = [
    # (what, source, lines reported for the format, debug prints reported)
    ("format left out", "Item {\n    Text {\n        text: name\n    }\n}\n", [2], 0),
    ("plain text", "Text {\n    textFormat: Text.PlainText\n    text: name\n}\n", [], 0),
    ("automatic spelled out", "Label { textFormat: Text.AutoText; text: name }\n", [1], 0),
    ("rich text opted in", "Text { textFormat: Text.RichText }\n", [], 0),
    ("qualified type", "T.Label {\n    text: name\n}\n", [1], 0),
    ("TextEdit and TextArea", "Column {\n  TextEdit { text: a }\n  TextArea {\n    text: b\n  }\n}\n", [2, 3], 0),
    ("a nested child's format does not count for its parent",
     "Text {\n    Text { textFormat: Text.PlainText }\n}\n", [1], 0),
    ("a component named like a text item is not one", "SectionLabel {\n    text: name\n}\n", [], 0),
    ("a text item as a property value", "Loader {\n    sourceComponent: Text {\n        text: n\n    }\n}\n", [2], 0),
    ("braces and names inside strings and comments",
     "Item {\n    // Text { }\n    property string s: \"Text { }\"\n    /* Label {\n } */\n}\n", [], 0),
    ("TextField and TextInput never read markup", "TextField { text: a }\nTextInput { text: b }\n", [], 0),
    ("debug print", "Item {\n    function f() { console.log(\"x\") }\n}\n", [], 1),
    ("debug print in a comment or string", "Item {\n    // console.log(x)\n    property string s: \"console.log(\"\n}\n", [], 0),
    ("warnings stay allowed", "Item {\n    function f() { console.warn(\"x\") }\n}\n", [], 0),
]


class CheckQml(unittest.TestCase):
    def test_cases(self):
        for what, source, format_lines, prints in CASES:
            with self.subTest(what):
                faults = check.text_format_faults("case.qml", source)
                self.assertEqual(sorted(int(f.split(":")[1]) for f in faults), format_lines, faults)
                self.assertEqual(len(check.debug_print_faults("case.qml", source)), prints)


if __name__ == "__main__":
    sys.exit(unittest.main())
