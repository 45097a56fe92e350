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

LOOKUPS = check.lookup_pattern({"text", "nullTip"})

LANGUAGE_CASES = [
    # (what, source, lines reported for a binding with a text lookup and nothing tied to the language)
    ("a lookup bound as it is", 'Text {\n    text: AppLocalizations.text("preview")\n}\n', [2]),
    ("the catalogue's property", "Text { text: AppLocalizations.preview }\n", []),
    ("the language read first", 'Text { text: AppLocalizations.localeName, AppLocalizations.text(key) }\n', []),
    ("a lookup of a lookup", 'Label { text: AppLocalizations.nullTip(AppLocalizations.text("rule")) }\n', [1]),
    ("a lookup of a property", "Label { text: AppLocalizations.nullTip(AppLocalizations.rule) }\n", []),
    ("both sides of a condition over three lines",
     'Item {\n    title: editing\n        ? AppLocalizations.text("a")\n        : AppLocalizations.text("b")\n'
     "    width: 3\n}\n", [3, 4]),
    ("the next member is no part of the binding",
     'Item {\n    title: editing\n    label: AppLocalizations.preview\n    text: AppLocalizations.text("a")\n}\n',
     [4]),
    ("an object handed to the binding", 'Card { info: ({ label: AppLocalizations.text("s"), icon: "star" }) }\n', [1]),
    ("a block binding", "Text {\n    text: {\n        const k = key\n        return AppLocalizations.text(k)\n    }\n}\n",
     [4]),
    ("a property declared with its binding",
     "Item { readonly property string caption: Shell.pageLabelText(label) }\n", [1]),
    ("a list of objects", 'Item {\n    actions: [\n        Button { text: AppLocalizations.text("x") },\n'
     '        Button { text: AppLocalizations.add }\n    ]\n}\n', [3]),
    ("an inline component", 'Item {\n    component Card: Item {\n        property string label: AppLocalizations.text("a")\n'
     "    }\n}\n", [3]),
    ("handlers run when told", 'Button {\n    onPressed: show(AppLocalizations.text("a"))\n'
     '    Component.onCompleted: label = AppLocalizations.text("b")\n}\n', []),
    ("a function the binding calls", 'Item {\n    id: page\n    function label() { return AppLocalizations.text("a") }\n'
     "    title: page.label()\n    text: label()\n}\n", [4, 5]),
    ("a function that reads the language", "Item {\n    function label(k) {\n"
     "        return AppLocalizations.localeName, AppLocalizations.text(k)\n    }\n    title: label(\"a\")\n}\n", []),
    ("a function called only from a handler",
     'Item {\n    function ask() { open({ title: AppLocalizations.text("a") }) }\n    onClicked: ask()\n}\n', []),
    ("through a second function", 'Item {\n    function inner() { return AppLocalizations.text("a") }\n'
     "    function outer() { return inner() }\n    title: outer()\n}\n", [4]),
    ("a method of another object named like a function of the file",
     'Item {\n    function text() { return AppLocalizations.text("a") }\n    title: editor.text()\n}\n', []),
    ("a function handed on is no part of the binding",
     'Field { validator: (t) => AppLocalizations.text("a") }\nRow { builder: function (v) { return AppLocalizations.text(v) } }\n',
     []),
    ("a function called by the binding at once",
     "Menu { items: keys.map((k) => AppLocalizations.text(k)) }\n", [1]),
    ("a function handed on inside one called at once",
     "Menu { items: keys.map((k) => ({ label: k, onPressed: () => say(AppLocalizations.text(k)) })) }\n", []),
    ("the other singletons' lookups and their ties",
     "Item {\n    title: ToolsFormat.overrideTitle()\n    text: App.profiles.text(\"official\")\n"
     '    subtitle: ConfigTexts.localeName, ConfigTexts.withUnit(v, "hours")\n'
     '    label: ComponentTexts.texts, ComponentTexts.text("search")\n}\n', [2, 3]),
    ("lookups in comments and strings",
     'Item {\n    // text: AppLocalizations.text("a")\n    property string s: "AppLocalizations.text(x)"\n}\n', []),
    ("after imports and a pragma", 'pragma Singleton\nimport QtQuick\nQtObject {\n    property string s: AppLocalizations.text("a")\n}\n',
     [4]),
]


class CheckQml(unittest.TestCase):
    def test_language_bindings(self):
        for what, source, lines in LANGUAGE_CASES:
            with self.subTest(what):
                faults = check.language_binding_faults("case.qml", source, LOOKUPS)
                self.assertEqual(sorted(int(f.split(":")[1]) for f in faults), lines, faults)

    def test_the_catalogues_lookups_come_from_its_header(self):
        lookups = check.catalogue_lookups(SCRIPT.parents[1])
        self.assertTrue({"text", "nullTip", "textWithCount", "pageLabelText"} <= lookups, lookups)
        self.assertNotIn("applySetting", lookups)

    def test_cases(self):
        for what, source, format_lines, prints in CASES:
            with self.subTest(what):
                faults = check.text_format_faults("case.qml", source)
                self.assertEqual(sorted(int(f.split(":")[1]) for f in faults), format_lines, faults)
                self.assertEqual(len(check.debug_print_faults("case.qml", source)), prints)


if __name__ == "__main__":
    sys.exit(unittest.main())
