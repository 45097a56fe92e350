import QtQuick
import Varnel.App
import Varnel.Components

// The floating delay-test button of the tab view. A press shrinks and fades it away (400 ms,
// ease-in-out-back), runs the test, and brings it back once the test has ended (the busy flag
// `busyKey` of the test went on and off again) and the button is fully away. Presses while it is
// away or moving do nothing.
Item {
    id: root
    property string busyKey
    signal testRequested()

    property real progress: 0
    readonly property bool away: root._waiting || leave.running || comeBack.running || root.progress > 0
    property bool _waiting: false
    property bool _started: false
    property bool _done: false

    implicitWidth: fab.implicitWidth
    implicitHeight: fab.implicitHeight

    StateValue {
        id: busy
        name: "isUpdatingProvider"
        key: root.busyKey
        onValueChanged: {
            if (!root._waiting)
                return
            if (busy.value === true)
                root._started = true
            else if (root._started)
                root._finish()
        }
    }
    // A test that never starts (no current group, one already running) does not keep it away.
    Timer {
        id: unstarted
        interval: 1000
        onTriggered: if (root._waiting && !root._started) root._finish()
    }
    NumberAnimation {
        id: leave
        target: root
        property: "progress"
        to: 1
        duration: 400
        easing.type: Easing.InOutBack
        onFinished: root._maybeReturn()
    }
    NumberAnimation {
        id: comeBack
        target: root
        property: "progress"
        to: 0
        duration: 400
        easing.type: Easing.InOutBack
    }

    function press() {
        if (root.away)
            return
        root._waiting = true
        root._started = busy.value === true
        root._done = false
        leave.start()
        unstarted.restart()
        root.testRequested()
    }
    function _finish() {
        root._done = true
        root._maybeReturn()
    }
    function _maybeReturn() {
        if (!root._waiting || !root._done || leave.running)
            return
        root._waiting = false
        unstarted.stop()
        comeBack.start()
    }

    CommonFloatingActionButton {
        id: fab
        objectName: "delayTestButton"
        icon: "network_ping"
        label: AppLocalizations.delayTest
        scale: 1 - root.progress
        opacity: Math.max(0, Math.min(1, 1 - root.progress))
        visible: root.progress < 1
        onPressed: root.press()
    }
}
