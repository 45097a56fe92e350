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
// the whole shell. find(name) looks an item up by objectName anywhere inside the frame.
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
}
