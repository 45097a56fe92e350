import QtQuick
import QtTest
import Varnel.Components

// Adaptive sheets (presentation by view width, the sheet scaffold's title bar) and the modal side
// sheet (its slide along the curve, its size from its content, barrier and blur).
TestCase {
    id: tc
    name: "Sheets"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    Navigator {
        id: nav
        width: 1000
        height: 700
        Rectangle {
            anchors.fill: parent
            color: "white"
        }
        // The page's own app-bar action at the top right, where a side sheet's title bar ends too,
        // and a row of the page beneath the middle of the sheet.
        CommonIconButton {
            id: pageMenu
            objectName: "pageMenu"
            x: nav.width - 8 - width
            y: 8
            icon: "more_vert"
            property int taps: 0
            onPressed: taps++
        }
        ListItem {
            id: pageRow
            y: 300
            width: nav.width
            title: "Row"
            property int taps: 0
            onTap: taps++
        }
    }
    // A sheet with a back guard that keeps it while `keep` is set.
    Component {
        id: guardedContent
        AdaptiveSheetScaffold {
            title: "Edit"
            property bool keep: true
            property int asked: 0
            CommonPopScope {
                popHandler: function() { asked++; return !keep }
            }
            Rectangle { width: 200; height: 300; color: "gray" }
        }
    }

    Component {
        id: scaffoldContent
        AdaptiveSheetScaffold {
            title: "Options"
            Rectangle { width: 200; height: 300; color: "gray" }
        }
    }
    Component {
        id: scaffoldWithAction
        AdaptiveSheetScaffold {
            title: "Options"
            actions: [ CommonIconButton { objectName: "sheetAction"; icon: "add" } ]
            Rectangle { width: 200; height: 300; color: "gray" }
        }
    }
    Component {
        id: sizedContent
        Rectangle {
            property string sheetType
            implicitWidth: 200
            implicitHeight: 300
            color: "gray"
        }
    }
    Component {
        id: tallContent
        Rectangle {
            implicitWidth: 300
            implicitHeight: 2000
            color: "gray"
        }
    }

    function cleanup() {
        while (nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        nav.width = 1000
        nav.height = 700
        AnimationClock.advance(600)
    }
    function settle() {
        AnimationClock.advance(600)
        // Let the frame lay out what the run moved (positioners settle when polished).
        waitForRendering(nav, 500)
    }

    function test_presentationByWidth_data() {
        return [
            { tag: "showSheet at 600", op: "sheet", width: 600, kind: "bottomSheet" },
            { tag: "showSheet at 601", op: "sheet", width: 601, kind: "sideSheet", sheetWidth: 360, blur: true },
            { tag: "showExtend at 600", op: "extend", width: 600, kind: "page" },
            { tag: "showExtend at 601", op: "extend", width: 601, kind: "sideSheet", sheetWidth: 360, blur: true },
            { tag: "showExtend, maxWidth 500", op: "extend", width: 1000, props: { maxWidth: 500 }, kind: "sideSheet",
              sheetWidth: 500, blur: true },
            { tag: "showExtend without blur", op: "extend", width: 1000, props: { blur: false }, kind: "sideSheet",
              sheetWidth: 360, blur: false },
            { tag: "showExtend forcing a page", op: "extend", width: 1000, props: { forcePage: true, maxWidth: 500 },
              kind: "page" },
        ]
    }
    function test_presentationByWidth(data) {
        nav.width = data.width
        const route = data.op === "sheet" ? nav.showSheet(scaffoldContent, {})
                                          : nav.showExtend(scaffoldContent, {}, data.props || {})
        compare(route.kind, data.kind)
        settle()
        const host = nav.topHost
        const content = host.contentItem
        compare(content.sheetType, data.kind === "page" ? "page" : data.kind)
        if (data.kind === "sideSheet") {
            compare(host.sheet.width, data.sheetWidth)
            compare(host.sheet.height, nav.height)
            compare(host.sheet.x, nav.width - data.sheetWidth, "flush right when open")
            compare(host.blur, data.blur)
        }
        if (data.kind === "page")
            compare(content.width, nav.width)
        // The presentation is kept when the view changes while it is open.
        nav.width = data.width > 600 ? 500 : 900
        compare(route.kind, data.kind)
        compare(content.sheetType, data.kind === "page" ? "page" : data.kind)
    }

    function test_sideSheetSlideFollowsTheCurve_data() {
        return [
            { tag: "entrance at 0.25", opening: true, ms: 75, t: 0.25 },
            { tag: "entrance at half time", opening: true, ms: 150, t: 0.5 },
            { tag: "entrance at 0.8", opening: true, ms: 240, t: 0.8 },
            { tag: "exit at half time", opening: false, ms: 100, t: 0.5 },
        ]
    }
    function test_sideSheetSlideFollowsTheCurve(data) {
        nav.showModalSideSheet(scaffoldContent, {})
        const host = nav.topHost
        if (!data.opening) {
            settle()
            nav.back()
        }
        AnimationClock.advance(data.ms)
        compare(host.value, data.t)
        const shown = nav.width - host.sheet.x
        fuzzyCompare(shown, 360 * Curves.transform("standardDecelerate", data.t), 0.001)
        // The dim follows the ease curve; the blur is there at full strength throughout.
        fuzzyCompare(host.barrierProgress, Curves.transform("ease", data.t), 0.001)
    }

    function test_sideSheetTimes() {
        const route = nav.showModalSideSheet(scaffoldContent, {})
        const host = nav.topHost
        AnimationClock.advance(299)
        verify(host.value < 1)
        AnimationClock.advance(1)
        compare(host.value, 1)
        route.close()
        AnimationClock.advance(199)
        verify(host.value > 0)
        AnimationClock.advance(1)
        tryCompare(nav, "depth", 0)
    }

    function test_sideSheetSizeFromContent_data() {
        return [
            { tag: "content 200 wide", content: sizedContent, width: 200, height: 300 },
            { tag: "content wider than the limit", content: tallContent, width: 300, height: 700, max: 300 },
            { tag: "filling content", content: scaffoldContent, width: 360, height: 700 },
        ]
    }
    function test_sideSheetSizeFromContent(data) {
        nav.showModalSideSheet(data.content, {}, { maxWidth: data.max || 360 })
        settle()
        const host = nav.topHost
        compare(host.sheet.width, data.width)
        compare(host.sheet.height, data.height)
        compare(host.sheet.x, nav.width - data.width)
        compare(host.sheet.y, 0)
    }

    function test_sideSheetBarrierTapGivesNone() {
        const route = nav.showModalSideSheet(scaffoldContent, {})
        settle()
        mouseClick(nav.topHost.sheet, 20, 200)
        settle()
        verify(!route.resolved, "a tap on the sheet keeps it")
        mouseClick(nav, 100, 300)
        settle()
        verify(route.none)
    }

    function test_scaffoldTitleBar_data() {
        return [
            { tag: "side sheet, no actions", op: "side", actions: false, close: true, leading: false, centred: false },
            { tag: "side sheet with an action", op: "side", actions: true, close: false, leading: true, centred: false },
            { tag: "page", op: "page", actions: false, close: false, leading: true, centred: false },
            { tag: "bottom sheet, no actions", op: "bottom", actions: false, close: false, leading: false, centred: true },
            { tag: "bottom sheet with an action", op: "bottom", actions: true, close: false, leading: false, centred: false },
        ]
    }
    function test_scaffoldTitleBar(data) {
        const c = data.actions ? scaffoldWithAction : scaffoldContent
        const route = data.op === "side" ? nav.showModalSideSheet(c, {})
                    : data.op === "page" ? nav.showExtend(c, {}, { forcePage: true })
                    : nav.showBottomSheet(c, {})
        settle()
        const content = nav.topHost.contentItem
        const bar = content.titleBar
        verify(bar)
        compare(findChild(bar, "closeButton").visible, data.close)
        const back = findChild(bar, "backButton")
        compare(!!back && back.visible, data.leading)
        compare(bar.centerTitle, data.centred)
        compare(findChild(content, "dragHandle").visible, data.op === "bottom")
        if (data.actions) {
            const action = findChild(bar, "sheetAction")
            verify(action.visible)
            waitForItemPolished(bar.actionRow)
            compare(bar.actionRow.width - action.mapToItem(bar.actionRow, action.width, 0).x, 8)
        }
        if (data.close) {
            mouseClick(findChild(bar, "closeButton"))
            settle()
            verify(route.none)
        }
    }

    // What a sheet covers takes no input: its close button, its body and the barrier take their own
    // taps only, though the page's button and row lie at the same spots.
    function test_presses_on_a_sheet_do_not_reach_the_page_below_data() {
        return [
            { tag: "side sheet", op: "side", x: 900 },
            { tag: "bottom sheet", op: "bottom", x: 500 },
            { tag: "dialog", op: "dialog", x: 500 },
        ]
    }
    function test_presses_on_a_sheet_do_not_reach_the_page_below(data) {
        pageMenu.taps = 0
        pageRow.taps = 0
        const route = data.op === "side" ? nav.showModalSideSheet(scaffoldContent, {})
                    : data.op === "bottom" ? nav.showBottomSheet(tallContent, {})
                    : nav.showDialog(sizedContent, {})
        settle()
        // On the sheet's surface or the dialog, over the row.
        mouseClick(nav, data.x, 330)
        verify(!route.resolved, "the tap was the sheet's")
        if (data.op === "side") {
            // The close button lies over the page's menu button.
            const close = findChild(nav.topHost.contentItem.titleBar, "closeButton")
            const p = close.mapToItem(nav, close.width / 2, close.height / 2)
            verify(pageMenu.contains(pageMenu.mapFromItem(nav, p.x, p.y)), "the close button lies over the menu")
            mouseClick(nav, p.x, p.y)
        } else {
            // The barrier, over the page's menu button.
            mouseClick(pageMenu)
        }
        verify(route.none, "the route was closed with none")
        compare(pageMenu.taps, 0)
        compare(pageRow.taps, 0)
        settle()
        // Uncovered, the page takes its taps again.
        mouseClick(pageMenu)
        compare(pageMenu.taps, 1)
    }

    // Every way out of a sheet asks its guards: the close button, the barrier and a drag down.
    function test_every_way_out_asks_the_guards_data() {
        return [
            { tag: "close button", op: "side", way: "close" },
            { tag: "barrier", op: "side", way: "barrier" },
            { tag: "bottom sheet barrier", op: "bottom", way: "barrier" },
            { tag: "drag down", op: "bottom", way: "drag" },
        ]
    }
    function test_every_way_out_asks_the_guards(data) {
        const route = data.op === "side" ? nav.showModalSideSheet(guardedContent, {})
                                         : nav.showBottomSheet(guardedContent, { }, { isScrollControlled: true })
        settle()
        const content = nav.topHost.contentItem
        function leave() {
            if (data.way === "close")
                mouseClick(findChild(content.titleBar, "closeButton"))
            else if (data.way === "barrier")
                mouseClick(nav, 20, 20)
            else
                mouseDrag(nav.topHost.sheet, 100, 10, 0, nav.topHost.sheet.height, Qt.LeftButton, Qt.NoModifier, 50)
            settle()
        }
        leave()
        compare(content.asked, 1)
        verify(!route.resolved, "the guard kept the sheet")
        content.keep = false
        leave()
        verify(route.none)
    }

    function test_bottomSheetHeightCap_data() {
        return [
            { tag: "capped at 9/16", controlled: false, height: 700 * 0.5625 },
            { tag: "scroll-controlled takes the view", controlled: true, height: 700 },
        ]
    }
    function test_bottomSheetHeightCap(data) {
        nav.width = 500
        nav.showBottomSheet(tallContent, {}, { isScrollControlled: data.controlled })
        settle()
        const host = nav.topHost
        compare(host.sheet.height, data.height)
        compare(host.sheet.y + host.sheet.height, nav.height)
    }

    function test_bottomSheetSizesToItsContent() {
        nav.width = 500
        nav.showSheet(scaffoldContent, {})
        settle()
        const host = nav.topHost
        const content = host.contentItem
        verify(host.sheet.height < nav.height * 0.5625 + 1)
        compare(host.sheet.height, Math.min(nav.height * 0.5625, content.implicitHeight))
        const handle = findChild(content, "dragHandle")
        compare(handle.y, 16)
        compare(handle.width, 32)
        compare(handle.height, 4)
    }

    function test_bottomSheetTimesAndDragDown() {
        nav.width = 500
        const route = nav.showBottomSheet(sizedContent, {})
        const host = nav.topHost
        AnimationClock.advance(125)
        fuzzyCompare(nav.height - host.sheet.y, 300 * Curves.transform("legacyDecelerate", 0.5), 0.001)
        AnimationClock.advance(125)
        compare(host.value, 1)
        mouseDrag(host.sheet, 100, 20, 0, 250)
        settle()
        verify(route.none, "dragged down, the sheet closes")
    }
}
