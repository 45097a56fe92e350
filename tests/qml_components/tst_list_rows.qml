import QtQuick
import QtTest
import Varnel.Components

// List rows and their delegates: what a tap does, what reaches the change handler and how often, the
// grouped input rows' corners and dividers, the selection rows and the sections.
TestCase {
    id: tc
    name: "ListRows"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    Navigator {
        id: nav
        width: 1000
        height: 700
        Column {
            id: column
            width: 400
        }
    }

    // A button whose tap puts another button in its place (as a menu or a step of a form does).
    Component {
        id: replacingButton
        Loader {
            id: replacing
            property int taps: 0
            sourceComponent: first
            Component {
                id: first
                CommonIconButton { objectName: "first"; icon: "add"; onPressed: { replacing.taps++; replacing.sourceComponent = second } }
            }
            Component {
                id: second
                CommonIconButton { objectName: "second"; icon: "remove"; onPressed: replacing.taps++ }
            }
        }
    }
    Component {
        id: changedSpy
        SignalSpy { signalName: "changed" }
    }
    Component {
        id: switchRow
        ListItem {
            width: 400
            title: "Allow LAN"
            delegate: SwitchDelegate { value: false }
        }
    }
    Component {
        id: inputRow
        ListItem {
            width: 400
            title: "Port"
            subtitle: "7890"
            delegate: InputDelegate { title: "Port"; value: "7890"; resetValue: "7890" }
        }
    }
    Component {
        id: optionsRow
        ListItem {
            width: 400
            title: "Log level"
            delegate: OptionsDelegate { title: "Log level"; options: ["debug", "info", "warning"]; value: "info" }
        }
    }
    Component {
        id: pageComponent
        Item {
            objectName: "openedPage"
            property var closeContainer: null
        }
    }
    Component {
        id: openRow
        ListItem {
            width: 400
            title: "Hosts"
            delegate: OpenDelegate { openPage: pageComponent }
        }
    }
    Component {
        id: radioRow
        ListItem {
            width: 400
            title: "Rule"
            leftPadding: 12
            delegate: RadioDelegate { value: "rule"; groupValue: "rule" }
        }
    }
    Component {
        id: plainRow
        ListItem {
            width: 400
            title: "About"
        }
    }
    Component {
        id: inputItem
        CommonInputListItem {
            width: 400
            title: "entry"
        }
    }
    Component {
        id: selectedInputItem
        CommonSelectedInputListItem {
            width: 400
            title: "entry"
        }
    }
    Component {
        id: section
        ListSection {
            width: 400
        }
    }

    function cleanup() {
        while (nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        nav.width = 1000
        AnimationClock.advance(600)
    }
    function settle() {
        AnimationClock.advance(600)
        // Let the frame lay out what the run moved (positioners settle when polished).
        waitForRendering(nav, 500)
    }
    function make(component) {
        const row = createTemporaryObject(component, column)
        const spy = row.delegate ? createTemporaryObject(changedSpy, tc, { target: row.delegate }) : null
        return { row: row, spy: spy }
    }

    function test_switchRow_data() {
        return [
            { tag: "tap beside the switch", onSwitch: false },
            { tag: "tap on the switch", onSwitch: true },
        ]
    }
    function test_switchRow(data) {
        const t = make(switchRow)
        const sw = findChild(t.row, "rowSwitch")
        verify(sw)
        if (data.onSwitch)
            mouseClick(sw)
        else
            mouseClick(t.row, 40, t.row.height / 2)
        compare(t.spy.count, 1, "one change per tap")
        compare(t.spy.signalArguments[0][0], true)
        // The track ends as far from the row's edge as the title starts from the other one.
        const title = findChild(t.row, "rowTitle")
        const trackEnd = sw.mapToItem(t.row, sw.width, 0).x
        compare(t.row.width - trackEnd, title.mapToItem(t.row, 0, 0).x)
    }

    function test_inputRow_data() {
        return [
            { tag: "submitted", how: "submit", result: "78901" },
            { tag: "dismissed", how: "dismiss", result: undefined },
        ]
    }
    function test_inputRow(data) {
        const t = make(inputRow)
        mouseClick(t.row)
        settle()
        compare(nav.depth, 1)
        const d = nav.topHost.contentItem
        compare(d.title, "Port")
        compare(d.field.text, "7890")
        compare(d.autovalidateMode, "onUserInteraction")
        if (data.how === "submit") {
            keyClick("1")
            keyClick(Qt.Key_Return)
        } else {
            mouseClick(nav, 5, 5)
        }
        settle()
        compare(t.spy.count, 1)
        compare(t.spy.signalArguments[0][0], data.result)
    }

    function test_optionsRow_data() {
        return [
            { tag: "picked", index: 2, result: "warning" },
            { tag: "dismissed", index: -1, result: undefined },
        ]
    }
    function test_optionsRow(data) {
        const t = make(optionsRow)
        mouseClick(t.row)
        settle()
        const d = nav.topHost.contentItem
        compare(d.value, "info")
        if (data.index >= 0) {
            const r = d.rows.itemAt(data.index)
            mouseClick(r, r.width - 10, r.height / 2)
        } else {
            keyClick(Qt.Key_Escape)
        }
        settle()
        compare(t.spy.count, 1)
        compare(t.spy.signalArguments[0][0], data.result)
    }

    function test_openRow_data() {
        return [
            { tag: "mobile, closed with a value", width: 600, kind: "container", how: "value", result: 42 },
            { tag: "mobile, back", width: 600, kind: "container", how: "back", result: undefined },
            { tag: "wide, closed with a value", width: 601, kind: "page", how: "value", result: 42 },
            { tag: "wide, back", width: 601, kind: "page", how: "back", result: undefined },
        ]
    }
    function test_openRow(data) {
        nav.width = data.width
        const t = make(openRow)
        mouseClick(t.row)
        compare(nav.depth, 1)
        compare(nav.topRoute.kind, data.kind)
        settle()
        const page = nav.topHost.contentItem
        compare(page.objectName, "openedPage")
        if (data.how === "value")
            Navigation.close(page, 42)
        else
            nav.back()
        settle()
        compare(t.spy.count, 1, "the result reaches the handler exactly once")
        compare(t.spy.signalArguments[0][0], data.result)
        // Opening again works the same way.
        mouseClick(t.row)
        settle()
        nav.back()
        settle()
        compare(t.spy.count, 2)
    }

    function test_radioRow() {
        const row = createTemporaryObject(radioRow, column)
        let taps = 0
        let group = []
        row.delegate.tap.connect(() => taps++)
        row.delegate.groupSelected.connect((v) => group.push(v))
        const mark = findChild(row, "rowRadio")
        verify(mark.checked)
        compare(mark.mapToItem(row, 0, 0).x, 12, "the mark sits at the caller's inset")
        mouseClick(row, row.width - 20, row.height / 2)
        compare(taps, 1)
        mouseClick(mark)
        compare(group, [undefined], "the chosen mark toggles off")
        row.delegate.groupValue = "global"
        mouseClick(mark)
        compare(group, [undefined, "rule"])
        compare(taps, 1)
    }

    function test_plainRowRunsItsOwnTap() {
        const row = createTemporaryObject(plainRow, column)
        let taps = 0
        row.tap.connect(() => taps++)
        mouseClick(row)
        compare(taps, 1)
        compare(row.leftPadding, 16)
        compare(row.rightPadding, 16)
        compare(row.height, 56)
        row.subtitle = "two lines"
        compare(row.height, 72)
    }

    // The button a tap put in place of the pressed one takes the very next press.
    function test_aButtonPutInPlaceByATapTakesTheNextPress() {
        const loader = createTemporaryObject(replacingButton, column)
        waitForRendering(loader)
        mouseClick(loader.item)
        compare(loader.taps, 1)
        tryVerify(() => loader.item && loader.item.objectName === "second")
        mouseClick(loader.item)
        compare(loader.taps, 2)
    }

    function test_inputListItemShape_data() {
        return [
            { tag: "only row", first: true, last: true, top: 24, bottom: 24, divider: false },
            { tag: "first row", first: true, last: false, top: 24, bottom: 0, divider: true },
            { tag: "middle row", first: false, last: false, top: 0, bottom: 0, divider: true },
            { tag: "last row", first: false, last: true, top: 0, bottom: 24, divider: false },
            { tag: "decorator", first: true, last: true, decorator: true, top: 0, bottom: 0, divider: false },
        ]
    }
    function test_inputListItemShape(data) {
        const row = createTemporaryObject(inputItem, column, { isFirst: data.first, isLast: data.last,
                                                               isDecorator: !!data.decorator })
        const shape = findChild(row, "shape")
        compare(shape.topLeftRadius, data.top)
        compare(shape.topRightRadius, data.top)
        compare(shape.bottomLeftRadius, data.bottom)
        compare(shape.bottomRightRadius, data.bottom)
        compare(findChild(row, "rowDivider").visible, data.divider)
        // A corner point is outside a rounded corner and inside a square one.
        compare(shape.inside(1, 1), data.top === 0)
        compare(shape.inside(1, row.height - 1), data.bottom === 0)
        let pressed = 0
        row.pressed.connect(() => pressed++)
        mouseClick(row)
        compare(pressed, data.decorator ? 0 : 1)
    }

    function test_selectedInputListItem_data() {
        return [
            { tag: "selecting: a tap toggles", selecting: true, selected: 1, pressed: 0 },
            { tag: "not selecting: a tap opens", selecting: false, selected: 0, pressed: 1 },
        ]
    }
    function test_selectedInputListItem(data) {
        const row = createTemporaryObject(selectedInputItem, column, { isSelecting: data.selecting })
        let selected = 0, pressed = 0
        row.selected.connect(() => selected++)
        row.pressed.connect(() => pressed++)
        mouseClick(row, 60, row.height / 2)
        compare(selected, data.selected)
        compare(pressed, data.pressed)
        mouseClick(findChild(row, "selectBox"))
        compare(selected, data.selected + 1, "the check box always selects")
        compare(pressed, data.pressed)
    }

    function test_section_data() {
        return [
            { tag: "rows and title", rows: 3, title: "Network", header: true, dividers: 2 },
            { tag: "rows, no title", rows: 2, title: "", header: false, dividers: 1 },
            { tag: "title, no rows", rows: 0, title: "Network", header: false, dividers: 0 },
            { tag: "one row", rows: 1, title: "Network", header: true, dividers: 0 },
        ]
    }
    function test_section(data) {
        const s = createTemporaryObject(section, column, { title: data.title })
        for (let i = 0; i < data.rows; ++i)
            plainRow.createObject(s.rowContainer, { title: "row " + i })
        waitForItemPolished(s)
        compare(s.rowCount, data.rows)
        compare(findChild(s, "sectionHeader").visible, data.header)
        const dividers = []
        const stack = [s]
        while (stack.length) {
            const it = stack.pop()
            for (let i = 0; i < it.children.length; ++i) {
                if (it.children[i].objectName === "sectionDivider")
                    dividers.push(it.children[i])
                stack.push(it.children[i])
            }
        }
        compare(dividers.length, data.dividers)
        // Each divider lies on the seam between two rows.
        const seams = []
        for (let i = 0; i + 1 < data.rows; ++i) {
            const r = s.rowContainer.children[i]
            seams.push(r.mapToItem(s, 0, r.height).y)
        }
        compare(dividers.map(d => d.mapToItem(s, 0, 0).y).sort((a, b) => a - b), seams)
        if (data.rows === 0)
            compare(s.height, 0)
    }

    Component {
        id: generatedList
        GenerateListView {
            width: 400
            height: 200
            ListItem { objectName: "first"; width: 400; title: "one" }
            ListItem { width: 400; title: "two" }
            ListItem { width: 400; title: "three" }
            ListItem { objectName: "last"; width: 400; title: "four" }
        }
    }
    function test_generatedListView() {
        const list = createTemporaryObject(generatedList, column)
        compare(list.count, 4)
        compare(list.bottomMargin, 16)
        compare(list.topMargin, 0)
        // Scrolled as far as it goes, the last item ends 16 above the bottom.
        list.contentY = list.originY + list.contentHeight + list.bottomMargin - list.height
        waitForItemPolished(list)
        const last = findChild(list.contentItem, "last")
        compare(list.contentY + list.height - (last.y + last.height), 16, "the last item ends 16 above the bottom")
    }

    function test_sectionHeaderInsets() {
        const s = createTemporaryObject(section, column, { title: "First", isFirst: true })
        plainRow.createObject(s.rowContainer, { title: "row" })
        const h = findChild(s, "sectionHeader")
        compare(h.padTop, 8 * Theme.scaleFactor)
        s.isFirst = false
        compare(h.padTop, 24 * Theme.cappedScaleFactor)
        compare(h.padLeft, 16 * Theme.cappedScaleFactor)
    }
}
