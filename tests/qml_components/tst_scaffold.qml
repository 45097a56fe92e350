import QtQuick
import QtTest
import Varnel.Components

// The page frame: search mode with the calls it makes, back guards, quick actions by width, keyword
// chips, action gaps, the loading bar and the floating button's extended flag.
TestCase {
    id: tc
    name: "CommonScaffold"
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
        id: pageComponent
        CommonScaffold {
            anchors.fill: parent
            title: "Proxies"
            searchEnabled: true
        }
    }
    Component {
        id: listPage
        CommonScaffold {
            title: "Logs"
            floatingActionButton: Component {
                CommonFloatingActionButton { icon: "add"; label: "Add" }
            }
            ListView {
                objectName: "list"
                anchors.fill: parent
                model: 200
                delegate: Rectangle { width: 300; height: 40; color: index % 2 ? "white" : "lightgray" }
            }
        }
    }
    // A tab row and a pager of pages above the page's own list: neither folds the button.
    Component {
        id: pagerPage
        CommonScaffold {
            title: "Groups"
            floatingActionButton: Component {
                CommonFloatingActionButton { icon: "add"; label: "Test" }
            }
            Column {
                anchors.fill: parent
                ListView {
                    objectName: "tabs"
                    width: parent.width
                    height: 48
                    orientation: ListView.Horizontal
                    model: 30
                    delegate: Rectangle { width: 80; height: 48 }
                }
                ListView {
                    objectName: "list"
                    width: parent.width
                    height: parent.height - 48
                    model: 200
                    delegate: Rectangle { width: 300; height: 40; color: index % 2 ? "white" : "lightgray" }
                }
            }
        }
    }
    Component {
        id: searchSpy
        SignalSpy { signalName: "search" }
    }
    Component {
        id: keywordSpy
        SignalSpy { signalName: "keywordsUpdated" }
    }
    Component {
        id: actionPage
        CommonScaffold {
            anchors.fill: parent
            title: "Actions"
            actions: [
                Rectangle { objectName: "a1"; width: 40; height: 40 },
                Rectangle { objectName: "a2"; width: 40; height: 40 }
            ]
        }
    }

    function cleanup() {
        while (nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        nav.width = 1000
        AnimationClock.advance(500)
        wait(0)
    }

    function makePage(props) {
        const page = createTemporaryObject(pageComponent, nav.baseLayer, props || {})
        const spy = createTemporaryObject(searchSpy, tc, { target: page })
        return { page: page, spy: spy }
    }
    function button(page, name) {
        return findChild(page.builtAppBar, name)
    }
    function typeText(text) {
        for (const ch of text)
            keyClick(ch)
    }
    function calls(spy) {
        const out = []
        for (let i = 0; i < spy.count; ++i)
            out.push(spy.signalArguments[i][0])
        return out
    }

    function test_searchEnterTypeClearExit() {
        const t = makePage()
        const p = t.page
        verify(button(p, "searchButton").visible)
        verify(!button(p, "clearButton").visible)
        mouseClick(button(p, "searchButton"))
        verify(p.isSearching)
        verify(p.queryInput.activeFocus, "the query field takes focus")
        verify(!button(p, "searchButton").visible)
        verify(button(p, "clearButton").visible, "only the close button while searching")
        verify(button(p, "backButton").visible, "the back arrow leads")
        typeText("ab")
        compare(calls(t.spy), ["a", "ab"])
        // Close with text: the field empties and search mode stays.
        mouseClick(button(p, "clearButton"))
        compare(calls(t.spy), ["a", "ab", ""])
        verify(p.isSearching)
        compare(p.queryText, "")
        // Close again: search mode ends without another call.
        mouseClick(button(p, "clearButton"))
        verify(!p.isSearching)
        compare(t.spy.count, 3)
        verify(button(p, "searchButton").visible)
    }

    function test_backArrowLeavesSearchWithOneEmptyCall() {
        const t = makePage()
        const p = t.page
        p.enterSearch()
        typeText("x")
        mouseClick(button(p, "backButton"))
        verify(!p.isSearching)
        compare(calls(t.spy), ["x", ""])
        p.handleExitSearching()
        compare(t.spy.count, 2, "leaving outside search mode does nothing")
    }

    function test_searchButtonOnlyWithAutoAdd_data() {
        return [
            { tag: "search with auto add", enabled: true, auto: true, shown: true },
            { tag: "search without auto add", enabled: true, auto: false, shown: false },
            { tag: "no search settings", enabled: false, auto: true, shown: false },
        ]
    }
    function test_searchButtonOnlyWithAutoAdd(data) {
        const p = makePage({ searchEnabled: data.enabled, autoAddSearch: data.auto }).page
        compare(button(p, "searchButton").visible, data.shown)
    }

    function test_newSearchSettingsEndSearchKeepingText() {
        const t = makePage()
        t.page.enterSearch()
        typeText("q")
        t.page.autoAddSearch = false
        verify(!t.page.isSearching)
        compare(t.page.queryText, "q")
        compare(t.spy.count, 1)
    }

    function test_backTwice() {
        // In a pushed page, a back action while searching ends the search and keeps the page; the next
        // one leaves the page.
        const route = nav.pushPage(pageComponent, {})
        AnimationClock.advance(400)
        const p = nav.topHost.contentItem
        const spy = createTemporaryObject(searchSpy, tc, { target: p })
        verify(button(p, "backButton").visible, "a pushed page can go back")
        p.enterSearch()
        typeText("abc")
        verify(nav.back())
        AnimationClock.advance(400)
        verify(!p.isSearching)
        verify(!route.resolved)
        compare(calls(spy), ["a", "ab", "abc", ""])
        verify(nav.back())
        AnimationClock.advance(400)
        verify(route.none)
        compare(nav.depth, 0)
    }

    function test_backBlockHeldWhileSearching() {
        tryCompare(BackBlock, "blocked", false)
        const p = makePage().page
        p.enterSearch()
        tryCompare(BackBlock, "blocked", true)
        p.handleExitSearching()
        tryCompare(BackBlock, "blocked", false)
    }

    function test_backBlockIsHeldWhileAnyBlockLives() {
        // Two searching pages (keep-alive pages of the shell): ending one search keeps the block.
        tryCompare(BackBlock, "blocked", false)
        const a = makePage().page
        const b = makePage().page
        a.enterSearch()
        b.enterSearch()
        tryCompare(BackBlock, "holders", 2)
        a.handleExitSearching()
        tryCompare(BackBlock, "holders", 1)
        compare(BackBlock.blocked, true)
        b.handleExitSearching()
        tryCompare(BackBlock, "blocked", false)
    }

    function test_quickActionsBelow600_data() {
        return [
            { tag: "599", width: 599, shown: true },
            { tag: "599.9", width: 599.9, shown: true },
            { tag: "600", width: 600, shown: false },
            { tag: "601", width: 601, shown: false },
        ]
    }
    function test_quickActionsBelow600(data) {
        nav.width = data.width
        const p = makePage().page
        const bar = button(p, "quickActionsBar")
        compare(bar.visible, data.shown)
        if (data.shown) {
            verify(bar.compact)
            verify(bar.bordered)
            compare(bar.direction, "horizontal")
            // It is the last action: its own inset of 8, then the actions' trailing gap of 8.
            const row = p.builtAppBar.actionRow
            waitForItemPolished(row)
            compare(row.width - bar.mapToItem(row, bar.width, 0).x, 16)
            p.enterSearch()
            verify(!bar.visible, "not while searching")
        }
    }

    function test_actionGaps_data() {
        return [
            { tag: "tv off", tv: false, gap: 4 },
            { tag: "tv on", tv: true, gap: 8 },
        ]
    }
    function test_actionGaps(data) {
        const p = createTemporaryObject(actionPage, nav.baseLayer, { tv: data.tv })
        const a1 = findChild(p, "a1")
        const a2 = findChild(p, "a2")
        compare(a2.x - (a1.x + a1.width), data.gap)
        const row = p.builtAppBar.actionRow
        waitForItemPolished(row)
        const last = a2.mapToItem(row, a2.width, 0).x
        compare(row.width - last, 8)
        compare(p.builtAppBar.height, data.tv ? 68 : 56)
    }

    function test_tvModeDoesNotFocusTheQueryField() {
        const p = makePage({ tv: true }).page
        p.enterSearch()
        verify(p.isSearching)
        verify(!p.queryInput.activeFocus)
    }

    function test_keywords() {
        const p = createTemporaryObject(pageComponent, nav.baseLayer)
        const spy = createTemporaryObject(keywordSpy, tc, { target: p })
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], [], "told the empty list after the first frame")
        p.addKeyword("google.com")
        p.addKeyword("github.com")
        p.addKeyword("google.com")
        compare(p.keywords, ["google.com", "github.com"])
        tryVerify(() => spy.count >= 3)
        compare(spy.signalArguments[spy.count - 1][0], ["google.com", "github.com"])
        const before = spy.count
        const chips = findChild(p, "keywordChips")
        verify(chips.visible)
        // The chip's delete button removes its keyword.
        waitForItemPolished(chips)
        let chip = null
        for (let i = 0; i < chips.children.length; ++i) {
            if (chips.children[i].label === "google.com")
                chip = chips.children[i]
        }
        mouseClick(chip, chip.width - 12, chip.height / 2)
        compare(p.keywords, ["github.com"])
        tryVerify(() => spy.count === before + 1)
        p.deleteKeyword("absent")
        wait(20)
        compare(spy.count, before + 1, "deleting an absent keyword tells nobody")
        p.deleteKeyword("github.com")
        verify(!chips.visible)
    }

    function test_loadingBar() {
        const p = makePage().page
        verify(!findChild(p, "loadingBar").visible)
        p.isLoading = true
        const bar = findChild(p, "loadingBar")
        verify(bar.visible)
        compare(bar.y + bar.height, p.appBarHeight, "along the bottom edge of the app bar")
    }

    function test_fabFoldsWithUserScrollingOnly() {
        const p = createTemporaryObject(listPage, nav.baseLayer, { width: 400, height: 600 })
        const list = findChild(p, "list")
        compare(p.watchedFlickable, list, "the body's list is found")
        verify(p.isFabExtended)
        list.contentY = 400
        verify(p.isFabExtended, "scrolling by code changes nothing")
        list.contentY = 0
        mouseDrag(list, 200, 400, 0, -200)
        tryCompare(p, "isFabExtended", false)
        AnimationClock.advance(100)
        list.cancelFlick()
        tryVerify(() => !list.moving, 3000)
        mouseDrag(list, 200, 100, 0, 150)
        tryCompare(p, "isFabExtended", true)
    }

    // The first scrolling view of the body is a row of tabs here: the list below it is what the
    // user scrolls, and what folds the button.
    function test_fabFollowsTheVerticalListNotAHorizontalRow() {
        const p = createTemporaryObject(pagerPage, nav.baseLayer, { width: 400, height: 600 })
        const list = findChild(p, "list")
        compare(p.watchedFlickable, list)
        mouseDrag(list, 200, 400, 0, -200)
        tryCompare(p, "isFabExtended", false)
        // A page that names its list (one that changes, as a pager's current page) is followed.
        p.scrollTarget = findChild(p, "tabs")
        compare(p.watchedFlickable, p.scrollTarget)
        p.scrollTarget = null
        compare(p.watchedFlickable, list)
    }
}
