import QtQuick
import Varnel.ScreenTest
import "steps.js" as Steps

// The restore scope dialog, as the local restore row opens it.
ScreenCase {
    name: "tools-restore-options"
    seeds: ["profiles"]
    page: "tools"
    widths: [500]
    property Item frame: null
    // The row is tapped once the page is in, so the dialog blurs the page behind it.
    property Timer later: Timer {
        interval: 350
        onTriggered: Steps.tap(frame, "localRestoreRow")
    }
    function prepare(root) {
        frame = root
        Steps.openEntry(root, "backupEntry")
        later.restart()
    }
}
