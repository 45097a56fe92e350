import QtQuick
import Varnel.ScreenTest
import "steps.js" as Steps

// Backup and restore without a WebDAV account.
ScreenCase {
    name: "tools-backup"
    seeds: ["profiles"]
    page: "tools"
    function prepare(frame) {
        Steps.openEntry(frame, "backupEntry")
    }
}
