import QtQuick
import Varnel.App
import Varnel.Components

// The floating delay-test button of the tab view. A press shrinks and fades it away (400 ms), runs the
// test, and brings it back once the test has ended (the busy flag `busyKey` of the test goes off).
// Presses while it is away do nothing.
Item {
    id: root
    property string busyKey
    signal testRequested()

    readonly property bool away: root._pressed || busy.value === true
    property bool _pressed: false

    implicitWidth: fab.implicitWidth
    implicitHeight: fab.implicitHeight

    StateValue {
        id: busy
        name: "isUpdatingProvider"
        key: root.busyKey
        // The test has begun once its flag is on; from then on the flag alone holds the button away.
        onValueChanged: if (busy.value === true) root._pressed = false
    }
    // A test that never starts (no current group) does not keep the button away.
    Timer {
        id: unstarted
        interval: 1000
        onTriggered: root._pressed = false
    }

    property real progress: root.away ? 1 : 0
    Behavior on progress {
        NumberAnimation {
            id: move
            duration: 400
            easing.type: Easing.InOutBack
        }
    }

    CommonFloatingActionButton {
        id: fab
        objectName: "delayTestButton"
        icon: "network_ping"
        label: AppLocalizations.delayTest
        scale: 1 - root.progress
        opacity: 1 - root.progress
        enabled: !root.away && !move.running
        onPressed: {
            if (root.away || move.running)
                return
            root._pressed = true
            unstarted.restart()
            root.testRequested()
        }
    }
}
