import QtQuick
import Varnel.Components

// The base of every presentation a Navigator pushes (page, dialog, sheets, popup, container transform).
// It owns the Route, the 0..1 transition value and the back guards registered inside it.
//
//   route, controller (AnimationController), value (0 hidden .. 1 shown), closing
//   enterDuration / exitDuration: length of the opening and closing runs
//   barrierColor (full strength), barrierDismissible, barrierProgress (how much of the colour shows)
//   contentItem: the content made from the pushed component; contentParent: where it goes
//   close(value): animate out and resolve the route with value (false when already closing)
//   removeNow(): take the host out without a closing run; the route resolves with none
//   aboutToOpen / closeStarted / finishedOpening / removed: hooks for the subtypes
//
// Subtypes place `contentItem` and drive their transition from `value`.
FocusScope {
    id: host

    readonly property bool varnelRouteHost: true
    property Route route: null
    property var _routeKeep: null      // keeps the JS wrapper of the route alive while shown
    property Item navigator: null
    property int enterDuration: 300
    property int exitDuration: 300
    readonly property alias controller: ctl
    readonly property real value: ctl.value
    readonly property int status: ctl.status
    property bool closing: false
    property var guards: []
    property Item contentItem: null
    property Item contentParent: host
    property color barrierColor: "transparent"
    property bool barrierDismissible: true
    property real barrierProgress: host.value
    // While false the barrier lets pointer input through (a route being measured or already gone).
    property bool barrierActive: !host.closing
    property Item _restoreFocus: null
    // The last two statuses of the run, so a turn-around mid-way can be told from a full run.
    property int lastStatus: -1
    property int currentStatus: -1
    readonly property bool interrupted: host._running(host.lastStatus) && host._running(host.currentStatus)
    // AnimationController's status values. The enum is not reachable by its type name from every QML
    // context (the name is also a Qt Quick type), so the hosts compare against these.
    readonly property int statusDismissed: 0
    readonly property int statusForward: 1
    readonly property int statusReverse: 2
    readonly property int statusCompleted: 3
    readonly property bool completed: ctl.status === host.statusCompleted
    readonly property bool reverseRun: ctl.status === host.statusReverse

    signal aboutToOpen()
    signal closeStarted()
    signal finishedOpening()
    signal removed()

    anchors.fill: parent
    focus: true
    // Only the top route takes input (what it covers would see its taps too); a closing one takes none.
    enabled: !host.navigator || host.navigator.topHost === host

    function _running(s) {
        return s === host.statusForward || s === host.statusReverse
    }

    AnimationController {
        id: ctl
        duration: host.enterDuration
        onStatusChanged: {
            host.lastStatus = host.currentStatus
            host.currentStatus = ctl.status
            if (ctl.status === host.statusCompleted)
                host.finishedOpening()
            else if (ctl.status === host.statusDismissed && host.closing)
                host._finish()
        }
    }

    // Barrier: dims what lies below and takes every press that misses the content.
    Rectangle {
        id: barrier
        anchors.fill: parent
        color: host.barrierColor
        opacity: Math.max(0, Math.min(1, host.barrierProgress))
        visible: host.barrierColor.a > 0
    }
    MouseArea {
        anchors.fill: parent
        enabled: host.barrierActive
        acceptedButtons: Qt.AllButtons
        onClicked: if (host.barrierDismissible) host.dismiss()
        onWheel: (wheel) => wheel.accepted = true
    }

    function open(component, props) {
        host.aboutToOpen()
        if (!host._restoreFocus)
            host._restoreFocus = host.Window.activeFocusItem
        if (component) {
            host.contentItem = component.createObject(host.contentParent, props || {})
            if (!host.contentItem)
                console.warn("route content could not be created:", component.errorString())
        }
        host.forceActiveFocus()
        ctl.duration = host.enterDuration
        ctl.forward()
    }

    function close(value) {
        if (host.closing)
            return false
        const hadFocus = host.activeFocus
        host.closing = true
        if (host.navigator)
            host.navigator._detach(host)
        // Detached, the host takes no more input; the focus goes back at once to where it was.
        if (hadFocus && host._restoreFocus)
            host._restoreFocus.forceActiveFocus()
        if (host.route)
            host.route.resolve(value)
        host.closeStarted()
        ctl.duration = host.exitDuration
        ctl.reverse()
        return true
    }

    // Leaves the route the way a user does: its back guards are asked first.
    function dismiss() {
        if (host.navigator)
            return host.navigator.dismiss(host)
        return host.close(undefined)
    }

    function removeNow() {
        if (!host.closing) {
            const hadFocus = host.activeFocus
            host.closing = true
            if (host.navigator)
                host.navigator._detach(host)
            if (hadFocus && host._restoreFocus)
                host._restoreFocus.forceActiveFocus()
            if (host.route)
                host.route.dismiss()
        }
        host._finish()
    }

    property bool _finished: false
    function _finish() {
        if (host._finished)
            return
        host._finished = true
        const hadFocus = host.activeFocus
        host.removed()
        if (host.route)
            host.route.presented = false
        if (hadFocus && host._restoreFocus)
            host._restoreFocus.forceActiveFocus()
        host.visible = false
        host.destroy()
    }

    function addGuard(g) {
        host.guards = host.guards.concat([g])
    }
    function removeGuard(g) {
        host.guards = host.guards.filter(x => x !== g)
    }
}
