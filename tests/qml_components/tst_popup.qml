import QtQuick
import QtTest
import Varnel.Components

// Anchored popups: where they go (including windows too small for them), how they follow the anchor,
// and the popup menu's entries, colours and sub-menus.
TestCase {
    id: tc
    name: "Popup"
    visible: true
    when: windowShown
    width: 1200
    height: 800

    Navigator {
        id: nav
        width: 1200
        height: 800
        CommonPopupBox {
            id: box
            x: 952
            y: 100
            width: 48
            height: 48
            popup: fixedPopup
            Rectangle { anchors.fill: parent; color: "gray" }
        }
    }

    property var log: []
    property real popupWidth: 220
    property real popupHeight: 120

    Component {
        id: fixedPopup
        Rectangle {
            implicitWidth: tc.popupWidth
            implicitHeight: tc.popupHeight
            color: "white"
        }
    }
    Component {
        id: menuPopup
        CommonPopupMenu {
            items: [
                { label: "Edit", icon: "edit", onPressed: () => tc.log.push("edit:" + nav.depth) },
                { label: "More", subItems: [
                    { label: "Copy", onPressed: () => tc.log.push("copy:" + nav.depth) },
                    { label: "Deeper", subItems: [ { label: "Leaf", onPressed: () => tc.log.push("leaf") } ] }
                ] },
                { label: "Disabled danger", isDanger: true },
                { label: "Delete", icon: "delete", isDanger: true, onPressed: () => tc.log.push("delete:" + nav.depth) }
            ]
        }
    }

    function init() {
        log = []
        popupWidth = 220
        popupHeight = 120
        nav.width = 1200
        nav.height = 800
        box.x = 952
        box.y = 100
        box.popup = fixedPopup
    }
    function cleanup() {
        while (nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        AnimationClock.advance(500)
    }
    function settle() {
        AnimationClock.advance(300)
        // Let the frame lay out what the run moved (positioners settle when polished).
        waitForRendering(nav, 500)
    }
    function frame() {
        return nav.topHost.frame
    }

    function test_position_data() {
        return [
            { tag: "room enough", w: 1200, h: 800, pw: 220, ph: 120, x: 780, y: 92 },
            { tag: "pushed left by the right margin", w: 900, h: 800, pw: 220, ph: 120, x: 664, y: 92 },
            { tag: "too tall for the space below", w: 1200, h: 400, pw: 220, ph: 350, x: 780, y: 34 },
            { tag: "taller than the view less 16", w: 1200, h: 400, pw: 220, ph: 390, x: 780, y: 0 },
            { tag: "wider than the view less 16", w: 1200, h: 800, pw: 1190, ph: 120, x: 0, y: 92 },
            { tag: "larger than the view", w: 300, h: 200, pw: 600, ph: 600, x: 0, y: 0 },
        ]
    }
    function test_position(data) {
        nav.width = data.w
        nav.height = data.h
        box.x = Math.min(952, data.w - 48)
        popupWidth = data.pw
        popupHeight = data.ph
        box.open()
        settle()
        const f = frame()
        compare(f.width, Math.min(data.pw, data.w))
        compare(f.height, Math.min(data.ph, data.h))
        if (data.w === 900)
            box.x = 952 // the anchor is where the example puts it, beyond this narrower view
        compare(OverlayGeometry.popupPosition(Qt.point(box.x + 48, 92), Qt.size(f.width, f.height),
                                              Qt.size(data.w, data.h)), Qt.point(data.x, data.y))
        if (data.w !== 900) {
            compare(f.x, data.x)
            compare(f.y, data.y)
        }
    }

    function test_exampleInANarrowWindow() {
        nav.width = 900
        box.open()
        settle()
        compare(frame().x, 664)
        compare(frame().y, 92)
    }

    function test_offsetShiftsTheAnchor() {
        box.open(Qt.point(0, 20))
        settle()
        compare(frame().y, 112)
        compare(frame().x + frame().width, 1000)
    }

    function test_followsTheAnchorWhileOpen() {
        box.open()
        settle()
        compare(frame().x, 780)
        box.x = 552
        tryCompare(frame(), "x", 380)
        nav.removeRoute(nav.topRoute)
        AnimationClock.advance(300)
        box.x = 300
        wait(20)
        verify(!box.isOpen)
    }

    function test_appearsAlongEaseOutBackFromTheCorner() {
        box.open()
        AnimationClock.advance(50)
        const c = Curves.transform("easeOutBack", 0.2)
        fuzzyCompare(frame().opacity, Math.min(1, c), 0.001)
        fuzzyCompare(frame().transform[0].xScale, c, 0.001)
        compare(frame().transform[0].origin.x, frame().width, "scaled about its top-right corner")
        fuzzyCompare(frame().y, 92 - 0.02 * 120 * (1 - c), 0.001)
        verify(!nav.topHost.barrierColor.a, "nothing is dimmed")
    }

    function test_tapOutsideCloses() {
        const route = box.open()
        settle()
        mouseClick(nav, 100, 700)
        settle()
        verify(route.none)
        verify(!box.isOpen)
    }

    function rowsOf(list) {
        const out = []
        const stack = [list]
        while (stack.length) {
            const it = stack.shift()
            for (let i = 0; i < it.children.length; ++i) {
                const c = it.children[i]
                if (c.entry !== undefined && c.activated !== undefined)
                    out.push(c)
                else
                    stack.push(c)
            }
        }
        return out
    }
    function dividerCount(list) {
        let n = 0
        const stack = [list.slide.firstItem]
        while (stack.length) {
            const it = stack.pop()
            for (let i = 0; i < it.children.length; ++i) {
                const c = it.children[i]
                if (c.thickness !== undefined && c.visible)
                    ++n
                stack.push(c)
            }
        }
        return n
    }

    // Where the visible dividers lie, from the menu's top.
    function dividerOffsets(menu) {
        const out = []
        const stack = [menu.list.slide.firstItem]
        while (stack.length) {
            const it = stack.pop()
            for (let i = 0; i < it.children.length; ++i) {
                const c = it.children[i]
                if (c.thickness !== undefined && c.visible)
                    out.push(Math.round(c.mapToItem(menu, 0, 0).y))
                stack.push(c)
            }
        }
        return out.sort((a, b) => a - b)
    }

    function test_menuRowsAndDividers() {
        box.popup = menuPopup
        box.open()
        settle()
        const menu = nav.topHost.contentItem
        const rows = rowsOf(menu.list.slide.firstItem)
        compare(rows.length, 4)
        compare(dividerCount(menu.list), 3)
        // Every row is as wide as the widest, and at least 200.
        for (const r of rows)
            compare(r.width, menu.width)
        verify(menu.width >= 200)
        verify(rows[0].activeFocus, "the first row has keyboard focus")
        compare(rows[0].height, 16 + 16 + Math.max(19, findChild(rows[0], "label").implicitHeight))
        // The dividers lie on the seams between rows: none over the rounded top, one above the last row.
        const seams = rows.slice(1).map(r => Math.round(r.mapToItem(menu, 0, 0).y))
        compare(dividerOffsets(menu), seams)
    }

    function test_menuColours_data() {
        return [
            { tag: "plain", index: 0, fg: "onSurface", alpha: 255, bg: "surfaceContainer" },
            { tag: "destructive", index: 3, fg: "onError", alpha: 255, bg: "error" },
            { tag: "disabled destructive", index: 2, fg: "onError", alpha: 77, bg: "error" },
        ]
    }
    function test_menuColours(data) {
        box.popup = menuPopup
        box.open()
        settle()
        const row = rowsOf(nav.topHost.contentItem.list.slide.firstItem)[data.index]
        const fg = Theme[data.fg]
        verify(Qt.colorEqual(row.foreground, Qt.rgba(fg.r, fg.g, fg.b, data.alpha / 255)))
        verify(Qt.colorEqual(row.background, Theme[data.bg]))
        compare(row.actionable, data.alpha === 255)
    }

    function test_pressingClosesBeforeTheActionRuns() {
        box.popup = menuPopup
        const route = box.open()
        settle()
        const rows = rowsOf(nav.topHost.contentItem.list.slide.firstItem)
        mouseClick(rows[3])
        compare(log, ["delete:0"], "the popup route was already off the stack")
        verify(route.none)
        settle()
        mouseClick(nav, 100, 100)
        compare(log, ["delete:0"])
    }

    function test_disabledEntryCannotBePressed() {
        box.popup = menuPopup
        const route = box.open()
        settle()
        mouseClick(rowsOf(nav.topHost.contentItem.list.slide.firstItem)[2])
        settle()
        verify(!route.resolved)
        compare(log, [])
    }

    function test_subMenus() {
        box.popup = menuPopup
        const route = box.open()
        settle()
        const list = nav.topHost.contentItem.list
        mouseClick(rowsOf(list.slide.firstItem)[1])
        verify(list.isSubMenu)
        compare(list.subTitle, "More")
        AnimationClock.advance(250)
        wait(0)
        const sub = list.slide.secondItem
        compare(findChild(sub, "subTitle").text, "More")
        verify(findChild(sub, "subMenuBack").activeFocus)
        // A sub-menu can open its own sub-menu.
        const nested = rowsOf(sub)
        compare(nested.length, 2)
        // The cross slide's height change runs on real time: wait for its end.
        tryVerify(() => list.slide.implicitHeight === list.slide.topLoader.implicitHeight, 5000)
        mouseClick(nested[1])
        AnimationClock.advance(250)
        compare(rowsOf(sub).filter(r => r.entry.label === "Leaf").length, 1)
        // Back returns to the first list with the popup still open.
        mouseClick(findChild(sub, "subMenuBack"))
        AnimationClock.advance(250)
        verify(!list.isSubMenu)
        wait(0)
        verify(rowsOf(list.slide.firstItem)[0].activeFocus, "focus is back on the first list")
        verify(!route.resolved)
        compare(list.subTitle, "More", "the sub-menu stays drawn while it slides out")
        // A new popup starts at its first list; from a sub-menu an entry closes the popup first.
        nav.back()
        settle()
        verify(route.none)
        const again = box.open()
        settle()
        const fresh = nav.topHost.contentItem.list
        verify(!fresh.isSubMenu)
        mouseClick(rowsOf(fresh.slide.firstItem)[1])
        AnimationClock.advance(250)
        tryVerify(() => fresh.slide.implicitHeight === fresh.slide.topLoader.implicitHeight, 5000)
        mouseClick(rowsOf(fresh.slide.secondItem)[0])
        compare(log, ["copy:0"])
        verify(again.none)
    }
}
