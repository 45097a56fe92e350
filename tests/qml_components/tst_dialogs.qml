import QtQuick
import QtTest
import Varnel.Components

// The dialog frame's limits and the input, add and options dialogs, driven through the navigator the
// way the rows and screens open them.
TestCase {
    id: tc
    name: "Dialogs"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    Navigator {
        id: nav
        width: 1000
        height: 700
    }

    Component {
        id: inputDialog
        InputDialog { title: "Port" }
    }
    Component {
        id: addDialog
        AddDialog { title: "Add" }
    }
    Component {
        id: optionsDialog
        OptionsDialog { title: "Mode" }
    }
    Component {
        id: frame
        CommonDialog {
            title: "Frame"
            Rectangle { width: 10; height: 2000 }
        }
    }

    function cleanup() {
        while (nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        nav.width = 1000
        nav.height = 700
        AnimationClock.advance(500)
    }
    function settle() {
        AnimationClock.advance(300)
        // Let the frame lay out what the run moved (positioners settle when polished).
        waitForRendering(nav, 500)
    }
    function dialog() {
        return nav.topHost ? nav.topHost.contentItem : null
    }
    function child(item, name) {
        return findChild(item, name)
    }
    function typeText(text) {
        for (const ch of text)
            keyClick(ch)
    }

    function test_frameLimits_data() {
        return [
            { tag: "narrow view", w: 200, h: 700, width: 160, maxHeight: 500 },
            { tag: "wide and low view", w: 900, h: 400, width: 300, maxHeight: 360 },
            { tag: "tall view", w: 900, h: 1200, width: 300, maxHeight: 500 },
            // Minimised or zero-sized views never give a negative limit.
            { tag: "view lower than 40", w: 900, h: 30, width: 300, maxHeight: 0 },
            { tag: "zero-sized view", w: 0, h: 0, width: 0, maxHeight: 0 },
        ]
    }
    function test_frameLimits(data) {
        nav.width = data.w
        nav.height = data.h
        nav.showDialog(frame, {})
        settle()
        const d = dialog()
        compare(d.contentWidth, data.width)
        compare(d.contentMaxHeight, data.maxHeight)
        compare(d.contentFlickable.width, data.width)
        compare(d.contentFlickable.height, data.maxHeight, "the tall content scrolls inside the limit")
        verify(d.height >= 0)
    }

    function test_frameFollowsTheViewSize() {
        nav.showDialog(frame, {})
        settle()
        const d = dialog()
        compare(d.contentWidth, 300)
        nav.width = 240
        compare(d.contentWidth, 200)
        nav.height = 100
        compare(d.contentMaxHeight, 60)
    }

    function test_resetButtonRules_data() {
        return [
            { tag: "no reset value", value: "7890", reset: undefined, shown: false },
            { tag: "value equals reset value", value: "7890", reset: "7890", shown: false },
            { tag: "value differs", value: "1080", reset: "7890", shown: true },
        ]
    }
    function test_resetButtonRules(data) {
        nav.showDialog(inputDialog, { value: data.value, resetValue: data.reset })
        settle()
        const d = dialog()
        compare(child(d, "resetButton").visible, data.shown)
        // Typing alone neither adds nor removes it.
        d.field.forceFocus()
        keyClick(Qt.Key_Backspace)
        typeText("7")
        compare(child(d, "resetButton").visible, data.shown)
    }

    function test_resetReturnsResetValueWithoutValidating() {
        const route = nav.showDialog(inputDialog, { value: "1080", resetValue: "abc",
                                                    validator: (t) => /^\d+$/.test(t) ? null : "not a port" })
        settle()
        mouseClick(child(dialog(), "resetButton"))
        settle()
        compare(route.result, "abc")
    }

    function test_submitAndEnter_data() {
        return [
            { tag: "Submit, unchanged text", typed: "", how: "button", result: "7890" },
            { tag: "Enter, unchanged text", typed: "", how: "enter", result: "7890" },
            { tag: "Submit, edited text", typed: "1", how: "button", result: "78901" },
            { tag: "Enter, edited text", typed: "1", how: "enter", result: "78901" },
            { tag: "keypad Enter", typed: "2", how: "keypad", result: "78902" },
            { tag: "Submit, invalid text", typed: "x", how: "button", open: true },
            { tag: "Enter, invalid text", typed: "x", how: "enter", open: true },
        ]
    }
    function test_submitAndEnter(data) {
        const route = nav.showDialog(inputDialog, { value: "7890",
                                                    validator: (t) => /^\d+$/.test(t) ? null : "not a port" })
        settle()
        const d = dialog()
        verify(d.field.focused, "the field has focus when the dialog opens")
        typeText(data.typed)
        if (data.how === "button")
            mouseClick(child(d, "submitButton"))
        else
            keyClick(data.how === "keypad" ? Qt.Key_Enter : Qt.Key_Return)
        settle()
        if (data.open) {
            verify(!route.resolved, "an invalid value keeps the dialog open")
            compare(d.field.errorText, "not a port")
            verify(child(d, "errorLabel").visible)
            compare(d.field.text, "7890" + data.typed, "Enter inserted no line break")
        } else {
            compare(route.result, data.result)
        }
    }

    function test_validatesWhileTyping() {
        nav.showDialog(inputDialog, { value: "1", autovalidateMode: "onUserInteraction",
                                      validator: (t) => t.length > 2 ? "too long" : "" })
        settle()
        const d = dialog()
        compare(d.field.errorText, "", "nothing is checked before the user edits")
        typeText("23")
        compare(d.field.errorText, "too long")
        keyClick(Qt.Key_Backspace)
        compare(d.field.errorText, "")
    }

    function test_dismissedDialogGivesNone() {
        const route = nav.showDialog(inputDialog, { value: "a" })
        settle()
        mouseClick(nav, 5, 5)
        settle()
        verify(route.none)
    }

    function test_addDialogValidation_data() {
        return [
            { tag: "empty value", key: null, value: "", error: "Value cannot be empty" },
            { tag: "own message wins over the empty tip", key: null, value: "", own: "required!", error: "required!" },
            { tag: "empty key", key: "", value: "v", keyError: "Key cannot be empty" },
            { tag: "plain value", key: null, value: "v", result: "v" },
            { tag: "key and value", key: "k", value: "v", result: { key: "k", value: "v" } },
        ]
    }
    function test_addDialogValidation(data) {
        const props = { valueField: { label: "Value", value: data.value,
                                      validator: data.own ? (() => data.own) : null } }
        if (data.key !== null)
            props.keyField = { label: "Key", value: data.key, validator: null }
        const route = nav.showDialog(addDialog, props)
        settle()
        const d = dialog()
        mouseClick(child(d, "confirmButton"))
        settle()
        if (data.result !== undefined) {
            compare(route.result, data.result)
            return
        }
        verify(!route.resolved)
        compare(d.valueInput.errorText, data.error || "")
        compare(d.keyInput.errorText, data.keyError || "")
    }

    function test_addDialogKeyTakesLineBreaksValueSubmits() {
        const route = nav.showDialog(addDialog, { keyField: { label: "Key", value: "a" },
                                                  valueField: { label: "Value", value: "b" } })
        settle()
        const d = dialog()
        verify(d.keyInput.focused)
        keyClick(Qt.Key_Return)
        compare(d.keyInput.text, "a\n")
        verify(!route.resolved)
        d.valueInput.forceFocus()
        keyClick(Qt.Key_Return)
        settle()
        compare(route.result, { key: "a\n", value: "b" })
    }

    function test_addDialogEmptyTipUsesTheInjectedTexts() {
        nav.showDialog(addDialog, { valueField: { label: "值", value: "" }, emptyTipText: "{label}不能为空",
                                    valueText: "值" })
        settle()
        const d = dialog()
        d.submit()
        compare(d.valueInput.errorText, "值不能为空")
    }

    function options(n) {
        const out = []
        for (let i = 0; i < n; ++i)
            out.push("Option " + i)
        return out
    }

    function test_optionsDialogScrollsToTheChoice_data() {
        return [
            { tag: "long list, choice in the middle", n: 40, value: "Option 20", atTop: 20 },
            { tag: "long list, choice near the end", n: 40, value: "Option 39", atEnd: true },
            { tag: "short list does not move", n: 3, value: "Option 2", y: 0 },
            { tag: "value not among the options", n: 40, value: "Other", y: 0, none: true },
        ]
    }
    function test_optionsDialogScrollsToTheChoice(data) {
        nav.showDialog(optionsDialog, { options: options(data.n), value: data.value })
        settle()
        const d = dialog()
        const f = d.contentFlickable
        tryVerify(() => d.rows.count === data.n)
        wait(0)
        if (data.atTop !== undefined)
            compare(f.contentY, d.rows.itemAt(data.atTop).y)
        else if (data.atEnd)
            compare(f.contentY, f.contentHeight - f.height)
        else
            compare(f.contentY, data.y)
        let checked = 0
        for (let i = 0; i < data.n; ++i) {
            if (findChild(d.rows.itemAt(i), "rowRadio").checked)
                ++checked
        }
        compare(checked, data.none ? 0 : 1)
    }

    function test_optionsDialogAnswers_data() {
        return [
            { tag: "tap on a row", target: "row", index: 2, result: "Option 2" },
            { tag: "tap on the current choice's row", target: "row", index: 1, result: "Option 1" },
            { tag: "mark of another option", target: "mark", index: 0, result: "Option 0" },
            { tag: "mark of the current choice", target: "mark", index: 1, result: undefined },
        ]
    }
    function test_optionsDialogAnswers(data) {
        const route = nav.showDialog(optionsDialog, { options: options(3), value: "Option 1" })
        settle()
        const row = dialog().rows.itemAt(data.index)
        if (data.target === "row")
            mouseClick(row, row.width - 20, row.height / 2)
        else
            mouseClick(findChild(row, "rowRadio"))
        settle()
        verify(route.resolved)
        compare(route.result, data.result)
    }
}
