import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// One tap, one action. On each page of the shell, and in each sheet, dialog or page that a tap there
// opens, every shown control is pressed once at its middle: the press must set off at most one action
// (one tap handler or mouse area acting), never also something that lies under the control or under
// the route that covers it. Whatever dialog, sheet or popup a press opened, a tap on the navigation
// rail beside it must not lead away. What a press opened is taken away again before the next one.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "proxyGroups"]
        page: "dashboard"
    }

    TestCase {
        name: "TapEverything"
        when: windowShown

        property var faults: []
        property int pressed: 0
        property int railTaps: 0

        function initTestCase() {
            verify(frame.start(), "the client started")
        }
        function cleanupTestCase() {
            TapRecorder.disarm()
            frame.stop()
        }

        function home() { return frame.find("homeShell") }
        function pageNavigator(label) { return home().pages.navigatorOf(label) }
        function shownLabel() {
            const h = home()
            return h.items[Math.round(h.pages.position)].label
        }
        function show(label) {
            ScreenRig.toPage(label)
            tryVerify(() => shownLabel() === label && home().pages.position === Math.round(home().pages.position), 5000)
            tryVerify(() => pageNavigator(label) !== null && pageNavigator(label).baseLayer.children.length > 0, 5000)
        }
        // Takes every route away at once, the root navigator's (over everything) first, once the closing ones have gone (removing a
        // route under one that still runs its closing animation upsets Qt 6.4's script engine).
        function clearRoutes(label, keep) {
            for (const nav of [pageNavigator(label), frame.navigator].filter((n) => n))
                tryVerify(() => nav.overlayLayer.children.length === nav.depth, 3000, "closing routes settled")
            for (const nav of [frame.navigator, pageNavigator(label)].filter((n) => n)) {
                const floor = nav === keep.nav ? keep.depth : 0
                while (nav && nav.depth > floor)
                    nav.removeRoute(nav.topRoute)
            }
        }
        // The route over everything: the root navigator's, else the page's own navigator's.
        function topRoute(label) {
            const own = pageNavigator(label)
            return frame.navigator.depth > 0 ? frame.navigator.topRoute : own ? own.topRoute : null
        }
        function depths(label) {
            const own = pageNavigator(label)
            return (own ? own.depth : 0) + frame.navigator.depth
        }

        function endSearches(item) {
            if (item.isSearching === true && typeof item.handleExitSearching === "function")
                item.handleExitSearching()
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i)
                endSearches(kids[i])
        }

        // With a dialog, sheet or popup just opened (on the page's own navigator or the root one), a
        // tap on another destination of the rail must not take the user away from under it: nothing
        // under or beside what is open takes input.
        function tapRail(label, where) {
            const top = topRoute(label)
            if (!top || top.kind === "page" || top.kind === "container")
                return
            const other = home().items.find((i) => i.label !== label)
            const destination = other ? frame.find("railDestination_" + other.label) : null
            if (!destination || !destination.visible)
                return
            const p = destination.mapToItem(root, destination.width / 2, destination.height / 2)
            TapRecorder.arm(frame.appRoot)
            mouseClick(root, p.x, p.y)
            ++railTaps
            if (TapRecorder.acted().length > 1)
                faults.push(where + ": a tap on the rail set off " + TapRecorder.acted().join(" + "))
            const went = TapRecorder.acted().some((a) => a.indexOf("railDestination_") >= 0)
            if (went || home().currentIndex !== home().items.findIndex((i) => i.label === label))
                faults.push(where + ": a tap on the rail went to " + other.label + " with a " + top.kind + " open")
        }

        // Presses every control under `scope`; `keep` is the route the scope lies in, left open.
        // Returns the routes' scopes that presses opened, to be pressed through in turn.
        function pressAll(label, scope, keep, where) {
            const opened = []
            // A route's barrier (named by its navigator) last: a tap on it closes the route, and what
            // the route holds would go unpressed.
            const barrier = (t) => /^(pageNavigator_[^/]*|rootNavigator)\/QQuickMouseArea/.test(t.name)
            const found = TapRecorder.targets(scope)
            const targets = found.filter((t) => !barrier(t)).concat(found.filter(barrier))
            for (let i = 0; i < targets.length; ++i) {
                // A press that closed the route being pressed through ends its turn.
                if (keep.host && keep.host.closing)
                    break
                const t = targets[i]
                const before = depths(label)
                const topBefore = topRoute(label)
                TapRecorder.arm(frame.appRoot)
                mouseClick(root, t.x, t.y)
                const acted = TapRecorder.acted()
                ++pressed
                if (acted.length > 1)
                    faults.push(where + ": " + t.name + " set off " + acted.join(" + "))
                if (topRoute(label) !== topBefore)
                    tapRail(label, where + " > " + t.name)
                // What the press opened, to press through once (only from the page itself).
                if (keep.nav === null && depths(label) > before) {
                    const nav = frame.navigator.depth > 0 ? frame.navigator : pageNavigator(label)
                    if (nav.topRoute && opened.length < 12)
                        opened.push(t.name)
                }
                clearRoutes(label, keep)
                // A search the press began covers the page's actions the next presses aim at.
                endSearches(scope)
                if (shownLabel() !== label || home().pages.position !== Math.round(home().pages.position))
                    show(label)
            }
            return opened
        }

        function test_one_tap_sets_off_one_action_data() {
            return [
                { tag: "dashboard", label: "dashboard" },
                { tag: "proxies", label: "proxies" },
                { tag: "profiles", label: "profiles" },
                { tag: "tools", label: "tools" },
            ]
        }
        function test_one_tap_sets_off_one_action(data) {
            faults = []
            show(data.label)
            const nav = pageNavigator(data.label)
            const openers = pressAll(data.label, nav.baseLayer, { nav: null, depth: 0 }, data.label)
            // Each sheet, dialog or page a press opened, pressed through with the route left open.
            const targets = TapRecorder.targets(nav.baseLayer)
            for (const name of openers) {
                const t = targets.find((x) => x.name === name)
                if (!t)
                    continue
                mouseClick(root, t.x, t.y)
                const routeNav = frame.navigator.depth > 0 ? frame.navigator : nav
                if (routeNav.depth === 0)
                    continue
                const host = routeNav.topHost
                tryVerify(() => host.value === 1 || host.closing, 5000)
                if (!host.closing)
                    pressAll(data.label, host, { nav: routeNav, depth: routeNav.depth, host: host },
                             data.label + " > " + name)
                clearRoutes(data.label, { nav: null, depth: 0 })
                if (shownLabel() !== data.label)
                    show(data.label)
            }
            TapRecorder.disarm()
            verify(pressed > 0, "there were controls to press")
            verify(railTaps > 0, "something opened over the page, and the rail was tapped")
            compare(faults, [])
        }
    }
}
