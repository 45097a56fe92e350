import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The window crosses 600 px (bottom bar on one side, rail on the other) with something open over a
// page: a sub-page with typed text, a dialog with typed text, a settings entry's page. Whatever is
// open stays shown in the new layout and keeps what was typed, the keys go on reaching it and nothing
// hidden, the rail is never covered, the bar takes no taps while something lies over it, and the
// list under an entry's page shows the entry again once the page closes.
Item {
    id: root
    width: 650
    height: 570

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "profiles"
    }

    TestCase {
        name: "Crossing"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            tryVerify(() => frame.find("profilesView") !== null)
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function cleanup() {
            closeAll()
            root.width = 650
            tryCompare(home(), "mobile", false)
        }

        function home() {
            return frame.find("homeShell")
        }
        function collect(from, test, out) {
            if (!from)
                return out
            if (test(from))
                out.push(from)
            const kids = from.children || []
            for (let i = 0; i < kids.length; ++i)
                collect(kids[i], test, out)
            return out
        }
        function navigators() {
            return collect(frame.appRoot, (i) => i.varnelNavigator === true, [])
        }
        // Routes still open (not closing), wherever their navigator shows them.
        function openHosts() {
            return collect(frame.appRoot, (i) => i.varnelRouteHost === true && !i.closing, [])
        }
        function closeAll() {
            // The innermost navigators first (a page's own lies inside the root navigator).
            for (const nav of navigators().reverse()) {
                while (nav.depth > 0)
                    nav.removeRoute(nav.topRoute)
            }
            tryVerify(() => frame.settled() && openHosts().length === 0, 30000)
        }
        // Drawn: the item and everything around it visible and not transparent.
        function shown(item) {
            for (let i = item; i; i = i.parent) {
                if (!i.visible || i.opacity <= 0)
                    return false
            }
            return true
        }
        // The chain of items above it, the hidden and transparent ones marked (for the failure text).
        function hiddenBy(item) {
            let out = ""
            for (let i = item; i; i = i.parent) {
                out += (i.objectName || String(i).split("(")[0]) + (i.visible ? "" : "[hidden]")
                    + (i.opacity > 0 ? "" : "[clear]") + " < "
            }
            return out
        }
        function sceneRect(item) {
            const p = item.mapToItem(null, 0, 0)
            return Qt.rect(p.x, p.y, item.width, item.height)
        }
        function inWindow(item) {
            const r = sceneRect(item)
            return r.x > -0.5 && r.y > -0.5 && r.x + r.width < root.width + 0.5 && r.y + r.height < root.height + 0.5
        }
        function overlaps(a, b) {
            return a.x < b.x + b.width - 0.5 && b.x < a.x + a.width - 0.5
                && a.y < b.y + b.height - 0.5 && b.y < a.y + a.height - 0.5
        }
        function clickItem(item) {
            verify(item !== null, "the item exists")
            tryVerify(() => shown(item) && item.width > 0 && frame.settled(), 30000)
            mouseClick(item)
        }
        function setWidth(width) {
            root.width = width
            tryCompare(home(), "mobile", width <= 600)
            tryVerify(() => frame.settled(), 30000)
        }
        function type(text) {
            for (const ch of text)
                keyClick(ch)
        }

        // What must hold in any layout: every open route is drawn inside the window, the keyboard is
        // held by something drawn, the rail lies beside what is open and never under it, and the bar
        // takes no taps while a route lies over it.
        function checkLayout(when) {
            const hosts = openHosts()
            verify(hosts.length > 0, when + ": something is open")
            for (const h of hosts) {
                verify(shown(h), when + ": an open route (" + (h.route ? h.route.kind : "?") + ") is hidden: " + hiddenBy(h))
                const r = sceneRect(h)
                verify(r.width > 0 && r.height > 0, when + ": an open route has no size")
                verify(r.x > -0.5 && r.x + r.width < root.width + 0.5, when + ": an open route lies outside the window")
            }
            const focused = root.Window.activeFocusItem
            verify(focused === null || shown(focused), when + ": the keyboard is held by something hidden: " + focused)
            if (!home().mobile) {
                const rail = home().rail
                verify(shown(rail), when + ": the rail shows")
                const railRect = sceneRect(rail)
                for (const h of hosts)
                    verify(!overlaps(sceneRect(h), railRect), when + ": a page's route covers the rail")
            } else {
                const bar = home().bar
                const barRect = sceneRect(bar)
                if (hosts.some((h) => overlaps(sceneRect(h), barRect)))
                    verify(!bar.enabled, when + ": the bar takes taps under a route")
            }
        }

        function test_what_is_open_stays_shown_data() {
            return [
                { tag: "editor, 650 to 500 and back", open: "editor", from: 650, to: 500 },
                { tag: "editor, 500 to 650 and back", open: "editor", from: 500, to: 650 },
                { tag: "rule dialog, 650 to 500 and back", open: "ruleDialog", from: 650, to: 500 },
                { tag: "rule dialog, 500 to 650 and back", open: "ruleDialog", from: 500, to: 650 },
                { tag: "settings entry, 650 to 500 and back", open: "entry", from: 650, to: 500 },
                { tag: "settings entry, 500 to 650 and back", open: "entry", from: 500, to: 650 },
                { tag: "settings entry, 1000 to 500 and back", open: "entry", from: 1000, to: 500 },
                { tag: "card menu, 650 to 500 and back", open: "menu", from: 650, to: 500 },
                { tag: "card menu, 500 to 650 and back", open: "menu", from: 500, to: 650 },
            ]
        }
        function test_what_is_open_stays_shown(data) {
            setWidth(data.from)
            let field = null
            let shownItem = null
            if (data.open === "editor" || data.open === "menu") {
                ScreenRig.toPage("profiles")
                const page = frame.find("profilesView")
                tryVerify(() => page.model.count > 0)
                const card = frame.find("profileCard_" + page.model.idAt(0))
                clickItem(frame.find("cardMenuButton", card))
                tryVerify(() => openHosts().length === 1 && openHosts()[0].contentItem !== null)
                shownItem = openHosts()[0].contentItem
            }
            if (data.open === "editor") {
                let edit = null
                tryVerify(() => (edit = collect(frame.appRoot, (i) => i.objectName === "label"
                                                  && i.text === AppLocalizations.edit && shown(i), [])[0]) !== undefined)
                clickItem(edit)
                tryVerify(() => frame.find("editProfileView") !== null)
                shownItem = frame.find("editProfileView")
                field = frame.find("nameField", shownItem)
            } else if (data.open === "ruleDialog") {
                ScreenRig.toPage("profiles")
                const page = frame.find("profilesView")
                tryVerify(() => page.model.currentProfileId !== "")
                page.pushOverride(page.model.currentProfileId)
                tryVerify(() => frame.find("overwriteView") !== null)
                clickItem(frame.find("addRuleButton"))
                tryVerify(() => frame.find("ruleDialog") !== null)
                shownItem = frame.find("ruleDialog")
                field = frame.find("contentField", shownItem)
            } else if (data.open === "entry") {
                ScreenRig.toPage("tools")
                // The pages have stopped sliding and the section has laid its rows out.
                let entry = null
                tryVerify(() => (entry = frame.find("applicationEntry")) !== null && shown(entry)
                                && entry.mapToItem(home().content, 0, 0).x === 0 && frame.find("aboutEntry").y > 0, 30000)
                clickItem(entry)
                tryVerify(() => frame.find("applicationSettingView") !== null)
                shownItem = frame.find("applicationSettingView")
            }
            tryVerify(() => frame.settled() && shown(shownItem), 30000)
            verify(inWindow(shownItem), "opened inside the window")
            if (field) {
                clickItem(field)
                tryVerify(() => field.activeFocus || collect(field, (i) => i.activeFocus, []).length > 0)
                keyClick(Qt.Key_End)
                type("ab")
                verify(field.text.endsWith("ab"), "typed at " + data.from + ": " + field.text)
            }
            checkLayout("opened at " + data.from)

            const steps = [data.to, data.from]
            let typed = "ab"
            for (const width of steps) {
                setWidth(width)
                tryVerify(() => shown(shownItem), 30000, "still shown at " + width)
                tryVerify(() => inWindow(shownItem), 30000, "inside the window at " + width)
                checkLayout("at " + width)
                if (field) {
                    const ch = width === data.to ? "c" : "d"
                    type(ch)
                    typed += ch
                    verify(field.text.endsWith(typed), "the keys reach the field at " + width + ": " + field.text)
                }
            }

            // Closed with Escape at the other side's width, one route at a time: the page under them
            // shows as it was.
            setWidth(data.to)
            for (let left = openHosts().length; left > 0; --left) {
                keyClick(Qt.Key_Escape)
                tryVerify(() => openHosts().length === left - 1 && frame.settled(), 30000, "Escape closed a route")
            }
            if (data.open === "entry") {
                const entry = frame.find("applicationEntry")
                const container = collect(entry, (i) => i.hideable !== undefined && i.closedForm !== undefined, [])[0]
                verify(container !== undefined)
                tryVerify(() => shown(container.closedForm) && container.closedForm.parent === container.hideable, 30000,
                          "the entry's row shows again")
            }
            if (home().mobile) {
                verify(home().bar.enabled, "the bar takes taps once nothing covers it")
            }
        }
    }
}
