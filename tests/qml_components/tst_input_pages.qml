import QtQuick
import QtTest
import Varnel.Components

// The list and map editing pages as the settings rows open them: pushed through a navigator, editing
// in AddDialogs and confirming Reset in a message dialog, and closing their route with the entries.
TestCase {
    id: tc
    name: "InputPages"
    visible: true
    when: windowShown
    width: 480
    height: 600

    Navigator {
        id: nav
        width: 480
        height: 600
    }

    Component { id: listPage; ListInputPage { title: "Bypass" } }
    Component { id: mapPage; MapInputPage { title: "Hosts" } }
    SignalSpy { id: finished; signalName: "finished" }

    property Route route: null

    function cleanup() {
        while (nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        AnimationClock.advance(500)
        ComponentTexts.setTexts({})
    }
    function settle() {
        AnimationClock.advance(400)
        waitForRendering(nav, 500)
    }
    function open(component, props) {
        tc.route = nav.pushPage(component, props)
        finished.target = tc.route
        finished.clear()
        settle()
        return nav.topHost.contentItem
    }
    function dialog() { return nav.depth > 1 ? nav.topHost.contentItem : null }
    function dialogOpen() { return nav.depth > 1 }
    function action(p, name) { return findChild(p.scaffold, name) }
    function visibleAction(p, name) { const a = action(p, name); return a !== null && a.visible }
    function clickAction(p, name) {
        waitForRendering(p)
        verify(visibleAction(p, name), name)
        mouseClick(action(p, name))
        settle()
    }
    // The dialog puts the focus in its first field.
    function typeText(text) {
        for (const ch of text)
            keyClick(ch)
    }
    function submit() {
        mouseClick(findChild(dialog(), "confirmButton"))
        settle()
    }
    function row(p, i) { return p.list.itemAtIndex(i) }
    function rowCentre(p, i) {
        const r = row(p, i)
        return r.mapToItem(p, r.width / 2, r.height / 2)
    }
    function back() {
        nav.back()
        settle()
    }
    // A long press on row `from`, then a drag in steps to the centre of row `to`, then the release.
    function dragRow(p, from, to) {
        const a = rowCentre(p, from)
        const b = rowCentre(p, to)
        mousePress(p, a.x, a.y)
        tryVerify(() => p.list.interactive === false, 3000, "the long press lifted the row")
        for (let s = 1; s <= 6; ++s)
            mouseMove(p, a.x, a.y + (b.y - a.y) * s / 6, -1, Qt.LeftButton)
        mouseRelease(p, b.x, b.y)
        settle()
    }

    function test_emptyPageShowsEmptyStateAndAddOnly() {
        const p = open(listPage, { items: [] })
        verify(findChild(p, "emptyState").visible)
        verify(visibleAction(p, "addAction"))
        verify(!visibleAction(p, "resetAction"))
        clickAction(p, "addAction")
        verify(dialogOpen())
        compare(dialog().title, "Add")
        verify(!dialog().hasKey, "a list page's dialog has no key field")
        typeText("a.example")
        submit()
        verify(!dialogOpen())
        verify(!findChild(p, "emptyState").visible)
        verify(visibleAction(p, "resetAction"))
        compare(p.model.resultList(), ["a.example"])
    }

    function test_listSession() {
        const p = open(listPage, { items: ["a.example", "b.example", "c.example"] })
        // A duplicate is refused inside the dialog; the page does not change.
        clickAction(p, "addAction")
        typeText("b.example")
        submit()
        verify(dialogOpen())
        compare(dialog().valueInput.errorText, "Current Value already exists")
        back() // dismisses the dialog without a change
        verify(!dialogOpen())
        compare(p.model.count, 3)
        compare(finished.count, 0)

        // Tap to edit; saving it unchanged is accepted.
        const first = rowCentre(p, 0)
        mouseClick(p, first.x, first.y)
        settle()
        verify(dialogOpen())
        compare(dialog().title, "Edit")
        compare(dialog().valueInput.text, "a.example")
        submit()
        verify(!dialogOpen())
        verify(!visibleAction(p, "resetAction"))

        // Long press on the first row and drag it onto the third.
        dragRow(p, 0, 2)
        verify(!dialogOpen(), "the release after a long press is no tap")
        compare(p.model.resultList(), ["b.example", "c.example", "a.example"])
        verify(visibleAction(p, "resetAction"))
        verify(p.list.interactive)

        // Select one through its check box, then all, then all again (clears), then delete one.
        mouseClick(findChild(row(p, 0), "selectBox"))
        verify(p.selecting)
        verify(visibleAction(p, "deleteAction"))
        verify(visibleAction(p, "selectAllAction"))
        verify(!visibleAction(p, "addAction"))
        clickAction(p, "selectAllAction")
        compare(p.model.selectedCount, 3)
        clickAction(p, "selectAllAction")
        verify(!p.selecting)
        verify(visibleAction(p, "addAction"))
        verify(visibleAction(p, "resetAction"))
        mouseClick(findChild(row(p, 1), "selectBox"))
        // While selecting, a tap on a row toggles it instead of editing.
        const third = rowCentre(p, 2)
        mouseClick(p, third.x, third.y)
        settle()
        verify(!dialogOpen())
        compare(p.model.selectedCount, 2)
        mouseClick(p, third.x, third.y)
        compare(p.model.selectedCount, 1)
        clickAction(p, "deleteAction")
        verify(!dialogOpen(), "Delete does not ask")
        compare(p.model.resultList(), ["b.example", "a.example"])
        verify(!p.selecting)

        // Reset asks first: Cancel keeps the changes, a dismissal too, Confirm restores the opening list.
        clickAction(p, "resetAction")
        verify(dialogOpen())
        compare(dialog().message, "The current page has changes. Are you sure you want to reset?")
        mouseClick(findChild(dialog(), "cancelButton"))
        settle()
        compare(p.model.count, 2)
        clickAction(p, "resetAction")
        back()
        compare(p.model.count, 2)
        clickAction(p, "resetAction")
        mouseClick(findChild(dialog(), "confirmButton"))
        settle()
        compare(p.model.resultList(), ["a.example", "b.example", "c.example"])
        verify(!visibleAction(p, "resetAction"))

        // Back with a selection only clears it; a second back closes with the entries, once.
        p.model.toggleSelected(p.model.idAt(2))
        back()
        verify(!p.selecting)
        compare(finished.count, 0)
        verify(!tc.route.resolved)
        p.model.move(2, 0)
        back()
        compare(finished.count, 1)
        compare(tc.route.result, ["c.example", "a.example", "b.example"])
        compare(nav.depth, 0)
        nav.back()
        compare(finished.count, 1)
    }

    function test_aMoveDownAndBackIsNoChange() {
        const p = open(listPage, { items: ["a", "b", "c"] })
        dragRow(p, 0, 1)
        compare(p.model.resultList(), ["b", "a", "c"])
        verify(visibleAction(p, "resetAction"))
        dragRow(p, 1, 0)
        compare(p.model.resultList(), ["a", "b", "c"])
        verify(!visibleAction(p, "resetAction"))
    }

    function test_mapPageKeepsOrderAndCountsAnEditAsAChange() {
        const p = open(mapPage, { map: [{ key: "10", value: "x" }, { key: "a", value: "y" }] })
        compare(row(p, 1).title, "a")
        compare(row(p, 1).subtitle, "y")
        const second = rowCentre(p, 1)
        mouseClick(p, second.x, second.y)
        settle()
        verify(dialogOpen())
        compare(dialog().keyInput.text, "a")
        compare(dialog().valueInput.text, "y")
        submit() // same key and value
        verify(!dialogOpen())
        verify(visibleAction(p, "resetAction"))
        clickAction(p, "addAction")
        typeText("10")
        compare(dialog().keyInput.errorText, "Current Key already exists")
        submit()
        verify(dialogOpen())
        back()
        back()
        compare(finished.count, 1)
        const result = tc.route.result
        compare(result.length, 2)
        compare(result[0].key, "10")
        compare(result[1].key, "a")
        compare(result[1].value, "y")
    }

    function test_duplicatesInTheOpeningListReorder() {
        const p = open(listPage, { items: ["x", "y", "x"] })
        dragRow(p, 2, 0)
        compare(p.model.resultList(), ["x", "x", "y"])
        back()
        compare(tc.route.result, ["x", "x", "y"])
    }

    function test_takesNoLaterInputAndShowsCatalogueTexts() {
        ComponentTexts.setTexts({ add: "添加", value: "值", existsTip: "{label}当前已存在", noData: "暂无数据" })
        const p = open(listPage, { items: ["a"] })
        p.items = ["z", "y"]
        compare(p.model.resultList(), ["a"])
        compare(action(p, "addAction").text, "添加")
        clickAction(p, "addAction")
        compare(dialog().title, "添加")
        typeText("a")
        submit()
        compare(dialog().valueInput.errorText, "值当前已存在")
        back()
        p.model.toggleSelected(p.model.idAt(0))
        p.deleteSelected()
        compare(findChild(p, "nullStatusLabel").text, "暂无数据")
    }

    function test_aRowHeldAtTheBottomEdgeScrollsTheList() {
        const items = Array.from({ length: 20 }, (_, i) => "e" + i)
        const p = open(listPage, { items: items })
        const a = rowCentre(p, 0)
        mousePress(p, a.x, a.y)
        tryVerify(() => p.list.interactive === false, 3000, "the long press lifted the row")
        // Held 10 above the page's bottom: the lifted row sticks out of the list by 18.
        const bottom = p.height - 10
        for (let s = 1; s <= 6; ++s)
            mouseMove(p, a.x, a.y + (bottom - a.y) * s / 6, -1, Qt.LeftButton)
        const top = p.list.contentY
        AnimationClock.advance(20)
        compare(p.list.contentY, top + 18)
        for (let i = 0; i < 60; ++i)
            AnimationClock.advance(20)
        // 20 rows of 56 and a bottom inset of 80 in a list 544 high.
        compare(p.list.contentY, 20 * 56 + 80 - p.list.height)
        mouseRelease(p, a.x, bottom)
        settle()
        compare(p.model.resultList()[19], "e0")
        compare(p.model.resultList()[0], "e1")
    }

    function test_aDialogOutlivingItsPageChangesNothing() {
        failOnWarning(/./)
        const p = open(listPage, { items: ["a"] })
        const pageRoute = tc.route
        clickAction(p, "addAction")
        const dialogRoute = nav.topRoute
        typeText("b")
        // The page goes first (taken out at once); the dialog over it is confirmed afterwards.
        nav.removeRoute(pageRoute)
        compare(pageRoute.resolved, true)
        wait(0)
        compare(nav.topRoute, dialogRoute)
        mouseClick(findChild(nav.topHost.contentItem, "confirmButton"))
        settle()
        compare(dialogRoute.result, "b")
    }
}
