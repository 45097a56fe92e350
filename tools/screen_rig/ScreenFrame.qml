import QtQuick
import Varnel.Shell
import Varnel.ScreenTest

// The client as a screen test sees it: start() builds the rig in a seeded temporary home, makes the
// application frame inside this item and runs the start-up steps; stop() takes everything down.
//
//   ScreenFrame { id: frame; anchors.fill: parent; seeds: ["profiles"]; page: "dashboard" }
//   function initTestCase() { verify(frame.start()) }
//   function cleanupTestCase() { frame.stop() }
//
// page: the destination shown once started ("" keeps the first); single: the page alone instead of
// the whole shell. find(name) looks an item up by objectName anywhere inside the frame. restart()
// ends the client and starts it again in the same home. settled() is true once no route anywhere in
// the frame is opening or closing (what a test waits for instead of a transition's length).
Item {
    id: host
    property var seeds: ["profiles"]
    property string page: ""
    property bool single: false
    // Every duration of the client multiplied by this (short messages, debounces, ...).
    property real timeScale: 0.1
    // Environment of the stand-in core for this run ({NAME: value}; "{home}" is the home).
    property var environment: ({})
    readonly property AppRoot appRoot: loader.item
    readonly property Item navigator: loader.item ? loader.item.navigator : null

    Loader {
        id: loader
        anchors.fill: parent
        // The client's navigator takes the keyboard as in its own window: tests press keys on the
        // window, as a user does, without handing the focus round first.
        focus: true
        active: false
        sourceComponent: AppRoot {
            screenPage: host.single ? host.page : ""
        }
    }

    function start() {
        if (!ScreenRig.start({ seeds: host.seeds, timeScale: host.timeScale,
                              environment: host.environment }))
            return false
        loader.active = true
        ScreenRig.attachWindow(host.Window.window)
        if (!ScreenRig.attach())
            return false
        if (host.page !== "" && !host.single)
            ScreenRig.toPage(host.page)
        return true
    }

    // The client ends and starts again in the same home, as a user's restart would (what the first
    // run saved is what the second one reads).
    function restart() {
        loader.active = false
        ScreenRig.attachWindow(null)
        ScreenRig.stop(true)
        if (!ScreenRig.start({ seeds: host.seeds, timeScale: host.timeScale, reuseHome: true }))
            return false
        loader.active = true
        ScreenRig.attachWindow(host.Window.window)
        if (!ScreenRig.attach())
            return false
        if (host.page !== "" && !host.single)
            ScreenRig.toPage(host.page)
        return true
    }

    function stop() {
        loader.active = false
        ScreenRig.attachWindow(null)
        ScreenRig.stop()
    }

    function find(name, from) {
        const start = from || loader.item
        if (!start)
            return null
        if (start.objectName === name)
            return start
        const kids = start.children || []
        for (let i = 0; i < kids.length; ++i) {
            const found = host.find(name, kids[i])
            if (found)
                return found
        }
        return null
    }

    function settled(from) {
        const start = from || loader.item
        if (!start)
            return true
        if (start.varnelRouteHost === true && (start.closing || !start.completed))
            return false
        const kids = start.children || []
        for (let i = 0; i < kids.length; ++i) {
            if (!host.settled(kids[i]))
                return false
        }
        return true
    }
}
