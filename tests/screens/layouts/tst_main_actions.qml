import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The main action of every editor, sheet and dialog (Save, Confirm, Submit, Apply) can be reached at
// the narrow window, the default one and a wide one: scrolled to where the user would scroll it, it
// lies whole inside the window and inside everything that clips it, and it takes taps.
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
        id: test
        name: "MainActions"
        when: windowShown

        // A subscription with a long address: its editor has every field, the address over several
        // lines.
        property string subscriptionId: ""
        function initTestCase() {
            verify(frame.start(), "the client started")
            tryVerify(() => frame.find("profilesView") !== null)
            const model = frame.find("profilesView").model
            ScreenRig.addProfile({ label: "Long subscription",
                                   url: "https://subscriptions.example.net/api/v1/client/subscribe?token="
                                        + "0123456789abcdef".repeat(8) + "&flag=meta&target=clash" })
            tryVerify(() => {
                for (let i = 0; i < model.count; ++i) {
                    if (model.labelAt(i) === "Long subscription")
                        test.subscriptionId = model.idAt(i)
                }
                return test.subscriptionId !== ""
            }, 30000)
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function init() {
            closeAll()
        }
        function cleanup() {
            closeAll()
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
        function openHosts() {
            return collect(frame.appRoot, (i) => i.varnelRouteHost === true && !i.closing, [])
        }
        function closeAll() {
            const navigators = collect(frame.appRoot, (i) => i.varnelNavigator === true, [])
            for (const nav of navigators.reverse()) {
                while (nav.depth > 0)
                    nav.removeRoute(nav.topRoute)
            }
            const dashboard = frame.find("dashboardPage")
            if (dashboard)
                dashboard.isEdit = false
            tryVerify(() => frame.settled() && openHosts().length === 0, 30000)
        }
        // What the user sees on top: the window's navigator's top route, else the shown page's.
        function topHost() {
            if (frame.navigator.depth > 0)
                return frame.navigator.topHost
            const own = home().shownNavigator
            return own && own.depth > 0 ? own.topHost : null
        }
        function topContent() {
            const host = topHost()
            return host ? host.contentItem : null
        }
        // Waits until a route shows `name` on top, and answers that item.
        function waitTop(name) {
            let found = null
            tryVerify(() => topContent() !== null && (found = frame.find(name, topHost())) !== null
                            && frame.settled(), 30000, name + " on top")
            return found
        }
        function pageOf(label, name) {
            ScreenRig.toPage(label)
            let page = null
            tryVerify(() => (page = frame.find(name)) !== null && shown(page)
                            && page.mapToItem(home().content, 0, 0).x === 0 && frame.settled(), 30000, name)
            return page
        }
        function tapEntry(page, name) {
            let entry = null
            tryVerify(() => (entry = frame.find(name, page)) !== null && entry.y >= 0 && frame.settled(), 30000)
            entry.activate()
        }
        function shown(item) {
            for (let i = item; i; i = i.parent) {
                if (!i.visible || i.opacity <= 0)
                    return false
            }
            return true
        }
        function sceneRect(item) {
            const p = item.mapToItem(null, 0, 0)
            return Qt.rect(p.x, p.y, item.width, item.height)
        }
        function isFlickable(item) {
            return item.contentY !== undefined && item.contentHeight !== undefined && item.originY !== undefined
                && item.flickableDirection !== undefined
        }
        // Scrolls every scrolling area around the item as far as it takes to show it whole, as the
        // user would; answers the first area that would have to scroll but does not scroll for the user.
        function scrollTo(item) {
            for (let p = item.parent; p; p = p.parent) {
                if (!isFlickable(p))
                    continue
                const r = item.mapToItem(p, 0, 0)
                let target = p.contentY
                if (r.y + item.height > p.height)
                    target += r.y + item.height - p.height
                else if (r.y < 0)
                    target += r.y
                if (target === p.contentY)
                    continue
                if (!p.interactive)
                    return p
                const top = p.originY
                const bottom = Math.max(top, p.originY + p.contentHeight - p.height)
                p.contentY = Math.max(top, Math.min(bottom, target))
            }
            return null
        }
        // The part of the item that is drawn: its rectangle cut by the window and by every clipping
        // item around it.
        function drawnRect(item) {
            let r = sceneRect(item)
            const cut = (c) => {
                const x = Math.max(r.x, c.x), y = Math.max(r.y, c.y)
                const right = Math.min(r.x + r.width, c.x + c.width), bottom = Math.min(r.y + r.height, c.y + c.height)
                r = Qt.rect(x, y, Math.max(0, right - x), Math.max(0, bottom - y))
            }
            cut(Qt.rect(0, 0, root.width, root.height))
            for (let p = item.parent; p; p = p.parent) {
                if (p.clip)
                    cut(sceneRect(p))
            }
            return r
        }

        // Each case opens its editor, sheet or dialog as the user would reach it, and names the action.
        readonly property var cases: [
            { tag: "profile editor", action: "editSaveButton", reopened: true, open: function() {
                const page = pageOf("profiles", "profilesView")
                page.openEdit(test.subscriptionId)
                const sheet = waitTop("editProfileView")
                tryVerify(() => sheet.model.hasFileInfo, 30000)
            } },
            { tag: "sort sheet", action: "applySortButton", reopened: true, open: function() {
                pageOf("profiles", "profilesView").openSort()
                waitTop("applySortButton")
            } },
            { tag: "node import link", action: "submitButton", open: function() {
                pageOf("profiles", "profilesView").openAdd()
                waitTop("addProfileView").openUrlDialog()
                waitTop("inputField").text = "https://example.com/sub"
            } },
            { tag: "rule dialog", action: "confirmButton", open: function() {
                const page = pageOf("profiles", "profilesView")
                page.pushOverride(page.model.currentProfileId)
                const button = waitTop("addRuleButton")
                mouseClick(button)
                waitTop("ruleDialog")
            } },
            { tag: "ports dialog", action: "submitButton", reopened: true, open: function() {
                tapEntry(pageOf("tools", "toolsPage"), "configEntry")
                waitTop("portItem").handleShowPortDialog()
                waitTop("portsDialog")
            } },
            { tag: "settings input dialog", action: "submitButton", open: function() {
                ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Config/DnsView.qml")
                waitTop("listenItem").activate()
                waitTop("inputField")
            } },
            { tag: "list entry dialog", action: "confirmButton", open: function() {
                ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Components/ListInputPage.qml",
                                   { title: "Nameserver", items: ["223.5.5.5"] })
                waitTop("addAction")
                collect(topContent(), (i) => typeof i.add === "function" && typeof i.selectAll === "function", [])[0].add()
                waitTop("keyInput")
            } },
            { tag: "WebDAV account", action: "saveButton", open: function() {
                tapEntry(pageOf("tools", "toolsPage"), "backupEntry")
                waitTop("backupAndRestoreView").openWebDavForm()
                waitTop("webDavForm")
            } },
            { tag: "hot key recorder", action: "confirmButton", open: function() {
                tapEntry(pageOf("tools", "toolsPage"), "hotkeyEntry")
                waitTop("hotKey_start").activate()
                waitTop("hotKeyRecorder")
            } },
            { tag: "palette", action: "confirmButton", open: function() {
                ScreenRig.pushPage(frame.navigator, ScreenRig.pageUrl("theme"))
                waitTop("themeView").addColor()
                waitTop("paletteDialog")
            } },
            { tag: "message dialog", action: "confirmButton", open: function() {
                pageOf("dashboard", "dashboardPage")
                ScreenRig.showDialog("Update", "The server answered 503. ".repeat(40))
                waitTop("messageDialog")
            } },
        ]
        // The last one opens at one size and is looked at in another (cases marked `reopened`): a sheet
        // or page keeps the form it opened in.
        readonly property var sizes: [
            { tag: "500x700", width: 500, height: 700 },
            { tag: "650x570", width: 650, height: 570 },
            { tag: "1000x700", width: 1000, height: 700 },
            { tag: "opened at 500x700, then 650x570", openWidth: 500, openHeight: 700, width: 650, height: 570,
              reopened: true },
        ]

        function test_the_main_action_is_in_view_data() {
            const rows = []
            for (const c of test.cases) {
                for (const s of test.sizes.filter((x) => !x.reopened || c.reopened))
                    rows.push({ tag: c.tag + ", " + s.tag, which: c.tag, width: s.width, height: s.height,
                                openWidth: s.openWidth || s.width, openHeight: s.openHeight || s.height })
            }
            return rows
        }
        function setSize(width, height) {
            root.width = width
            root.height = height
            tryCompare(home(), "mobile", width <= 600)
            tryVerify(() => home().width === width && frame.settled(), 30000)
        }
        function test_the_main_action_is_in_view(data) {
            setSize(data.openWidth, data.openHeight)
            const c = test.cases.find((x) => x.tag === data.which)
            c.open()
            setSize(data.width, data.height)
            const host = topHost()
            verify(host !== null, "something is open")
            const action = frame.find(c.action, host)
            verify(action !== null, c.action + " is there")
            tryVerify(() => shown(action) && action.width > 0 && action.height > 0, 30000, c.action + " is drawn")
            // Laid out for the new size and scrolled to, it is drawn whole (polled: the layout of the
            // new size may come a frame later).
            let stuck = null, whole = null, drawn = null
            const inView = () => {
                stuck = scrollTo(action)
                whole = sceneRect(action)
                drawn = drawnRect(action)
                return stuck === null && drawn.width >= whole.width - 0.5 && drawn.height >= whole.height - 0.5
            }
            tryVerify(() => inView() || stuck !== null, 30000, c.action + " is drawn whole after scrolling to it")
            verify(stuck === null, c.action + " lies in an area that does not scroll: " + stuck)
            verify(inView(), c.action + " is cut: " + JSON.stringify(whole) + " drawn " + JSON.stringify(drawn))
            compare(topHost(), host, "nothing lies over it")
            verify(action.enabled, c.action + " takes taps")
        }
    }
}
