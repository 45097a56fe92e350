import QtQuick
import QtTest
import Varnel.Components

TestCase {
    id: testCase
    name: "InputPages"
    visible: true
    when: windowShown
    width: 480
    height: 600

    Component { id: listPage; ListInputPage { width: 480; height: 600; title: "Bypass" } }
    Component { id: mapPage; MapInputPage { width: 480; height: 600; title: "Hosts" } }
    SignalSpy { id: finished; signalName: "finished" }

    function open(component, props) {
        const p = createTemporaryObject(component, testCase, props)
        finished.target = p
        finished.clear()
        waitForRendering(p)
        return p
    }
    function action(p, name) { return findChild(p, name) }
    // Clicks an app-bar action once the bar has laid out its current buttons.
    function clickAction(p, name) {
        waitForRendering(p)
        mouseClick(action(p, name))
    }
    function visibleAction(p, name) { const a = action(p, name); return a !== null && a.visible && a.parent.visible }
    // The dialog puts the focus in its first field.
    function typeInto(p, fieldName, text) {
        verify(findChild(p, fieldName).visible)
        for (const ch of text)
            keyClick(ch)
    }
    function submit(p) { mouseClick(findChild(p, "submitButton")) }
    function rowCentre(p, i) {
        const list = findChild(p, "entryList")
        return Qt.point(list.x + list.width / 2, list.y + 16 + i * 56 + 28)
    }

    function test_emptyPageShowsEmptyStateAndAddOnly() {
        const p = open(listPage, { items: [] })
        verify(findChild(p, "emptyState").visible)
        verify(visibleAction(p, "addAction"))
        verify(!visibleAction(p, "resetAction"))
        clickAction(p, "addAction")
        verify(p.dialogOpen)
        typeInto(p, "valueField", "a.example")
        submit(p)
        verify(!p.dialogOpen)
        verify(!findChild(p, "emptyState").visible)
        verify(visibleAction(p, "resetAction"))
    }

    function test_listSession() {
        const p = open(listPage, { items: ["a.example", "b.example", "c.example"] })
        // A duplicate is refused inside the dialog; the page does not change.
        clickAction(p, "addAction")
        typeInto(p, "valueField", "b.example")
        submit(p)
        verify(p.dialogOpen)
        compare(findChild(p, "editorError").text, "Value already exists")
        p.back() // dismisses the dialog without a change
        verify(!p.dialogOpen)
        compare(p.model.count, 3)

        // Tap to edit; saving it unchanged is accepted.
        const first = rowCentre(p, 0)
        mouseClick(p, first.x, first.y)
        verify(p.dialogOpen)
        submit(p)
        verify(!p.dialogOpen)
        verify(!visibleAction(p, "resetAction"))

        // Long press on the first row and drag it below the third.
        mousePress(p, first.x, first.y)
        wait(650)
        const third = rowCentre(p, 2)
        for (let s = 1; s <= 6; ++s)
            mouseMove(p, first.x, first.y + (third.y - first.y) * s / 6, -1, Qt.LeftButton)
        mouseRelease(p, third.x, third.y)
        compare(p.model.resultList(), ["b.example", "c.example", "a.example"])
        verify(visibleAction(p, "resetAction"))

        // Select one through its check box, then all, then delete.
        p.model.toggleSelected(p.model.idAt(0))
        verify(visibleAction(p, "deleteAction"))
        verify(visibleAction(p, "selectAllAction"))
        clickAction(p, "selectAllAction")
        compare(p.model.selectedCount, 3)
        clickAction(p, "selectAllAction") // all selected already: clears
        verify(!p.selecting)
        verify(visibleAction(p, "addAction"))
        p.model.toggleSelected(p.model.idAt(1))
        clickAction(p, "deleteAction")
        compare(p.model.resultList(), ["b.example", "a.example"])
        verify(!p.selecting)

        // Reset asks first: Cancel keeps the changes, Confirm restores the opening list.
        clickAction(p, "resetAction")
        mouseClick(findChild(p, "cancelReset"))
        compare(p.model.count, 2)
        clickAction(p, "resetAction")
        mouseClick(findChild(p, "confirmReset"))
        compare(p.model.resultList(), ["a.example", "b.example", "c.example"])

        // Back with a selection only clears it; a second back closes with the entries.
        p.model.toggleSelected(p.model.idAt(2))
        p.back()
        verify(!p.selecting)
        compare(finished.count, 0)
        p.model.move(2, 0)
        p.back()
        compare(finished.count, 1)
        compare(finished.signalArguments[0][0], ["c.example", "a.example", "b.example"])
    }

    function test_mapPageKeepsOrderAndCountsAnEditAsAChange() {
        const p = open(mapPage, { map: [{ key: "10", value: "x" }, { key: "a", value: "y" }] })
        const second = rowCentre(p, 1)
        mouseClick(p, second.x, second.y + 9)
        verify(p.dialogOpen)
        submit(p) // same key and value
        verify(visibleAction(p, "resetAction"))
        clickAction(p, "addAction")
        typeInto(p, "keyField", "10")
        submit(p)
        compare(findChild(p, "editorError").text, "Key already exists")
        p.back()
        p.back()
        compare(finished.count, 1)
        const result = finished.signalArguments[0][0]
        compare(result.length, 2)
        compare(result[0].key, "10")
        compare(result[1].key, "a")
    }

    function test_duplicatesInTheOpeningListReorder() {
        const p = open(listPage, { items: ["x", "y", "x"] })
        const last = rowCentre(p, 2)
        mousePress(p, last.x, last.y)
        wait(650)
        const top = rowCentre(p, 0)
        for (let s = 1; s <= 6; ++s)
            mouseMove(p, last.x, last.y + (top.y - last.y) * s / 6, -1, Qt.LeftButton)
        mouseRelease(p, top.x, top.y)
        compare(p.model.resultList(), ["x", "x", "y"])
        p.back()
        compare(finished.signalArguments[0][0], ["x", "x", "y"])
    }
}
