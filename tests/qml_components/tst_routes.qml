import QtQuick
import QtTest
import Varnel.Components

// Every kind of route resolves exactly once, whichever way it ends, and the back guards decide.
TestCase {
    id: tc
    name: "Routes"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    Navigator {
        id: nav
        anchors.fill: parent
        Item {
            id: baseContent
            anchors.fill: parent
            Item {
                id: anchorBox
                x: 900
                y: 40
                width: 48
                height: 48
            }
            OpenContainer {
                id: container
                y: 200
                width: 300
                height: 56
                openBuilder: pageComponent
                Rectangle { anchors.fill: parent; color: "gray" }
            }
        }
    }

    Component {
        id: pageComponent
        Rectangle {
            objectName: "page"
            color: "white"
        }
    }
    Component {
        id: dialogComponent
        Rectangle {
            objectName: "dialogContent"
            width: 200
            height: 100
        }
    }
    Component {
        id: sheetComponent
        AdaptiveSheetScaffold {
            title: "Sheet"
            Item { width: 100; height: 200 }
        }
    }
    Component {
        id: guardedPage
        Item {
            property bool allow: false
            property int asked: 0
            CommonPopScope {
                popHandler: function() {
                    parent.asked++
                    return parent.allow
                }
            }
        }
    }
    Component {
        id: routeSpy
        SignalSpy { signalName: "finished" }
    }

    function init() {
        nav.width = 1000
    }
    function cleanup() {
        while (nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        AnimationClock.advance(1000)
    }

    function settle() {
        AnimationClock.advance(600)
    }

    function open(kind) {
        switch (kind) {
        case "page": return nav.pushPage(pageComponent, {})
        case "dialog": return nav.showDialog(dialogComponent, {})
        case "bottomSheet": return nav.showBottomSheet(sheetComponent, {})
        case "sideSheet": return nav.showModalSideSheet(sheetComponent, {})
        case "popup": return nav.showPopup(dialogComponent, {}, { anchor: { x: 900, y: 40 } })
        case "container": return container.openContainer()
        }
        return null
    }

    function test_resolvesOnce_data() {
        const kinds = ["page", "dialog", "bottomSheet", "sideSheet", "popup", "container"]
        const endings = ["closeTwice", "back", "removeNow", "closeMidOpening", "barrier"]
        const rows = []
        for (const k of kinds) {
            for (const e of endings) {
                // Pages and the container transform have no barrier to tap.
                if (e === "barrier" && (k === "page" || k === "container"))
                    continue
                rows.push({ tag: k + " " + e, kind: k, ending: e })
            }
        }
        return rows
    }
    function test_resolvesOnce(data) {
        const route = open(data.kind)
        verify(route)
        const spy = createTemporaryObject(routeSpy, tc, { target: route })
        let callbacks = 0
        route.then(function() { callbacks++ })
        let expected = undefined
        if (data.ending !== "closeMidOpening")
            settle()
        switch (data.ending) {
        case "closeTwice":
            route.close("first")
            route.close("second")
            nav.pop("third")
            expected = "first"
            break
        case "back":
            verify(nav.back())
            nav.back()
            break
        case "removeNow":
            nav.removeRoute(route)
            nav.removeRoute(route)
            break
        case "closeMidOpening":
            AnimationClock.advance(40)
            route.close(7)
            route.close(8)
            expected = 7
            break
        case "barrier":
            mouseClick(nav, 5, nav.height - 5)
            break
        }
        settle()
        compare(spy.count, 1)
        compare(callbacks, 1)
        verify(route.resolved)
        compare(route.result, expected)
        compare(route.none, expected === undefined)
        compare(nav.depth, 0)
        wait(0)
        compare(nav.overlayLayer.children.length, 0, "the presentation is gone once closed")
        // A late resolve is refused, and a callback added afterwards runs once, at once.
        verify(!route.resolve("late"))
        let late = 0
        route.then(function(v) { late++; compare(v, expected) })
        compare(late, 1)
        compare(spy.count, 1)
    }

    function test_guardsDecideTheBackAction() {
        const route = nav.pushPage(guardedPage, {})
        settle()
        const page = nav.topHost.contentItem
        verify(nav.back())
        compare(page.asked, 1)
        verify(!route.resolved)
        page.allow = true
        verify(nav.back())
        settle()
        compare(page.asked, 2)
        verify(route.none)
    }

    function test_asynchronousGuardAnswersThroughARoute() {
        // A guard may ask the user first: the page closes once the confirmation dialog answers true.
        const route = nav.pushPage(guardedPage, {})
        settle()
        const page = nav.topHost.contentItem
        let confirm = null
        page.children[0].popHandler = function() {
            confirm = nav.showDialog(dialogComponent, {})
            return confirm
        }
        nav.back()
        settle()
        verify(confirm)
        compare(nav.depth, 2)
        confirm.close(false)
        settle()
        verify(!route.resolved, "a false answer keeps the page")
        nav.back()
        settle()
        confirm.close(true)
        settle()
        verify(route.none)
        compare(nav.depth, 0)
    }

    function test_baseGuardsAnswerFalseWhenNothingIsLeft() {
        compare(nav.back(), false, "no route and no guard: the caller may leave")
        const page = createTemporaryObject(guardedPage, baseContent)
        verify(nav.back(), "a refusing guard takes the back action")
        compare(page.asked, 1)
        page.allow = true
        compare(nav.back(), false)
    }

    Component {
        id: nestedNavigator
        Navigator { width: 300; height: 300 }
    }
    function test_routesOfARemovedNavigatorResolve() {
        const inner = createTemporaryObject(nestedNavigator, baseContent)
        const a = inner.showDialog(dialogComponent, {})
        const b = inner.pushPage(pageComponent, {})
        const spy = createTemporaryObject(routeSpy, tc, { target: a })
        settle()
        inner.destroy()
        wait(0)
        verify(a.none)
        verify(b.none)
        compare(spy.count, 1)
    }

    // The view mode is the window's: a navigator beside a rail is narrower than the view it lives in.
    function test_aNestedNavigatorTakesTheViewModeOfTheOutermost_data() {
        return [
            { tag: "650 wide, 570 beside the rail", width: 650, mobile: false, sheet: "sideSheet" },
            { tag: "600 wide", width: 600, mobile: true, sheet: "bottomSheet" },
        ]
    }
    Component {
        id: railBeside
        Navigator {
            height: 400
            property alias inner: inner
            Navigator { id: inner; x: 80; width: parent.width - 80; height: parent.height }
        }
    }
    function test_aNestedNavigatorTakesTheViewModeOfTheOutermost(data) {
        const outer = createTemporaryObject(railBeside, tc, { width: data.width })
        const inner = outer.inner
        compare(inner.outermost, outer)
        compare(inner.isMobile, data.mobile)
        const route = inner.showSheet(sheetComponent, {})
        compare(route.kind, data.sheet)
        settle()
        route.close()
        settle()
    }

    Component {
        id: typingDialog
        Rectangle {
            width: 200
            height: 60
            property alias input: field
            TextInput { id: field; anchors.fill: parent; focus: true }
        }
    }
    // A focus scope that already has an item with the focus: an item moved into it loses its own.
    Component {
        id: holderComponent
        FocusScope {
            anchors.fill: parent
            Item { focus: true }
        }
    }
    // Drawing the routes elsewhere closes nothing: the dialog shows there with its text and keeps the
    // keyboard, its content still belongs to its navigator, and Escape still reaches that navigator.
    function test_routesDrawnElsewhereKeepTheirStateAndKeys() {
        const inner = createTemporaryObject(nestedNavigator, baseContent)
        const holder = createTemporaryObject(holderComponent, baseContent)
        const route = inner.showDialog(typingDialog, {})
        settle()
        const content = inner.topHost.contentItem
        content.input.forceActiveFocus()
        keyClick("a")
        compare(content.input.text, "a")
        inner.overlayParent = holder
        compare(inner.overlayLayer.parent, holder)
        compare(inner.overlayLayer.width, holder.width)
        verify(content.input.activeFocus, "the keyboard stays with the field")
        keyClick("b")
        compare(content.input.text, "ab")
        compare(Navigation.of(content), inner)
        compare(inner.depth, 1)
        verify(!route.resolved)
        inner.overlayParent = null
        compare(inner.overlayLayer.parent, inner)
        verify(content.input.activeFocus)
        inner.overlayParent = holder
        keyClick(Qt.Key_Escape)
        settle()
        verify(route.none, "Escape closed the dialog through its own navigator")
    }

    function test_escapeClosesTheTopRoute() {
        const route = nav.showDialog(dialogComponent, {})
        settle()
        keyClick(Qt.Key_Escape)
        settle()
        verify(route.none)
    }

    function test_focusReturnsAfterClosing() {
        anchorBox.forceActiveFocus()
        verify(anchorBox.activeFocus)
        const route = nav.showDialog(dialogComponent, {})
        settle()
        verify(!anchorBox.activeFocus)
        route.close()
        settle()
        verify(anchorBox.activeFocus)
    }

    function backdropItem(host) {
        for (let i = 0; i < host.children.length; ++i) {
            const c = host.children[i]
            if (c.backdropBlur !== undefined)
                return c
        }
        return null
    }
    function backdropOf(host) {
        const b = backdropItem(host)
        return b ? b.source : undefined
    }

    // A dialog or side sheet over a pushed page blurs that page, not the content under the page.
    function test_modalRoutesBlurThePageBelowThem() {
        const first = nav.showDialog(dialogComponent, {})
        settle()
        compare(backdropOf(nav.topHost), nav.baseLayer)
        // The blurred picture of what lies below arrives on its own, on every renderer.
        tryCompare(backdropItem(nav.topHost), "ready", true, 5000)
        const page = nav.pushPage(pageComponent, {})
        settle()
        const pageHost = nav.topHost
        const dialog = nav.showDialog(dialogComponent, {})
        settle()
        compare(backdropOf(nav.topHost), pageHost)
        dialog.close()
        settle()
        const sheet = nav.showModalSideSheet(pageComponent, {})
        settle()
        compare(backdropOf(nav.topHost), pageHost)
        sheet.close()
        page.close()
        first.close()
        settle()
        compare(nav.depth, 0)
    }
}
