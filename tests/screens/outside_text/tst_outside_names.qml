import QtQuick
import QtTest
import Varnel.App
import Varnel.ScreenTest

// Names from outside are drawn as text on every page that shows them. A profile and the proxy it
// routes through are both named like an image tag pointing at a loopback server of the rig; the
// client opens the profiles, proxies and dashboard pages, the live connection and its details, the
// requests, the logs and a dialog titled with the name. None of them may ask the server for the
// image. At the end a probe of the test's own (rich text, another address) does fetch: once its
// request has arrived, any fetch the pages had started would have arrived before it.
Item {
    id: root
    width: 1100
    height: 750

    property int port: 0
    readonly property string name: '<img src="http://127.0.0.1:' + root.port + '/x">'

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "profiles"
    }

    Component {
        id: probeComponent
        Text {
            textFormat: Text.RichText
            text: '<img src="http://127.0.0.1:' + root.port + '/probe">'
        }
    }

    TestCase {
        name: "OutsideNames"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            root.port = ScreenRig.startCountingServer()
            verify(root.port > 0)
            ScreenRig.setOpenLogs(true)
        }
        function cleanupTestCase() {
            ScreenRig.releaseConnections()
            frame.stop()
        }

        // A visible text item under `from` whose text holds the name.
        function showsName(from) {
            if (!from || !from.visible)
                return false
            // A text item, or the emoji text (always plain) that draws names on the proxies screens.
            const drawsText = from.textFormat !== undefined || typeof from.drawnRuns === "function"
            if (drawsText && typeof from.text === "string" && from.text.indexOf(root.name) >= 0)
                return true
            const kids = from.children || []
            for (let i = 0; i < kids.length; ++i) {
                if (showsName(kids[i]))
                    return true
            }
            return false
        }
        function pushTrafficPage(label, objectName) {
            verify(ScreenRig.pushPage(frame.navigator, ScreenRig.pageUrl(label)))
            let page = null
            tryVerify(() => (page = ScreenRig.findShown(objectName)) !== null, 10000, label + " is shown")
            return page
        }

        function test_no_page_fetches_what_a_name_names() {
            const quoted = JSON.stringify(root.name)
            const plan = "proxies:\n  - {name: " + quoted + ", type: http, server: 127.0.0.1, port: "
                + ScreenRig.startUpstream() + "}\n"
                + "proxy-groups:\n  - {name: Proxy, type: select, proxies: [" + quoted + "]}\n"
                + "rules:\n  - MATCH,Proxy\n"
            const id = ScreenRig.addProfile({ label: root.name, text: plan })
            verify(id !== "")

            // Profiles: the card of the new profile; a tap makes it the current one.
            const profiles = frame.find("profilesView")
            let card = null
            tryVerify(() => (card = frame.find("profileCard_" + id)) !== null && card.visible, 10000)
            tryVerify(() => showsName(card), 10000, "the profile card shows the label")
            // The grid places a new card before the next frame; until then it lies over the first one.
            waitForRendering(frame)
            mouseClick(card, 20, 20)
            tryCompare(profiles.model, "currentProfileId", id, 10000)
            verify(ScreenRig.setRunning(true), "the proxy runs on the new profile")

            // Proxies: the group and its one node.
            ScreenRig.toPage("proxies")
            tryVerify(() => showsName(frame.find("proxiesView")), 15000, "the proxies page shows the node")

            ScreenRig.toPage("dashboard")
            tryVerify(() => ScreenRig.findShown("dashboardPage") !== null, 10000)

            // Connections: a live connection through the node, its chips and its details.
            verify(ScreenRig.holdConnection(), "a connection through the node is open")
            const connections = pushTrafficPage("connections", "connectionsPage")
            tryVerify(() => showsName(connections), 15000, "a row shows the node among its chains")
            mouseClick(connections.list.itemAtIndex(0), 40, 10)
            let sheet = null
            tryVerify(() => (sheet = ScreenRig.findShown("trackerDetailsSheet")) !== null, 10000)
            tryVerify(() => showsName(sheet), 10000, "the details show the node")
            frame.navigator.pop()
            tryVerify(() => ScreenRig.findShown("trackerDetailsSheet") === null, 10000)
            frame.navigator.pop()

            // Logs: the page with the client's lines (the stand-in core's lines about connections do
            // not reach this list here; the log rows are held to plain text by the source check).
            pushTrafficPage("logs", "logsPage")
            frame.navigator.pop()

            // Requests: the connection, once closed.
            ScreenRig.releaseConnections()
            const requests = pushTrafficPage("requests", "requestsPage")
            tryVerify(() => showsName(requests), 15000, "a request shows the node")
            frame.navigator.pop()

            // A dialog titled with the name and saying it.
            ScreenRig.showDialog(root.name, root.name)
            tryVerify(() => showsName(frame.appRoot), 10000, "the dialog shows the name")

            // The probe fetches; the pages did not.
            const probe = createTemporaryObject(probeComponent, root)
            verify(probe)
            tryVerify(() => ScreenRig.countedRequests("/probe") > 0, 15000, "the probe's image is fetched")
            compare(ScreenRig.countedRequests("/x"), 0, "no page fetched the image a name names")
        }
    }
}
