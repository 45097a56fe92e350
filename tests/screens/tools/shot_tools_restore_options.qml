import QtQuick
import Varnel.ScreenTest
import "steps.js" as Steps

// The restore scope dialog, as the local restore row opens it.
ScreenCase {
    name: "tools-restore-options"
    seeds: ["profiles"]
    page: "tools"
    widths: [500]
    function prepare(frame) {
        Steps.openEntry(frame, "backupEntry")
        Steps.tap(frame, "localRestoreRow")
    }
}
