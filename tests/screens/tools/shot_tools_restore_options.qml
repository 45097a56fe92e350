import QtQuick
import Varnel.ScreenTest
import "steps.js" as Steps

// The restore scope dialog, as the local restore row opens it.
ScreenCase {
    name: "tools-restore-options"
    seeds: ["profiles"]
    page: "tools"
    widths: [500]
    // The row is tapped once the page is in, so the dialog blurs the page behind it.
    function prepare(root) {
        Steps.openEntry(root, "backupEntry")
        return function() { Steps.tap(root, "localRestoreRow") }
    }
}
