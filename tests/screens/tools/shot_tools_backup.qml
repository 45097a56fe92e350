import QtQuick
import Varnel.ScreenTest
import Varnel.Tools

// Backup and restore without a WebDAV account.
ScreenCase {
    name: "tools-backup"
    seeds: ["profiles"]
    page: "tools"
    property Component view: Component { BackupAndRestoreView {} }
    function prepare(frame) {
        frame.navigator.pushPage(view, {})
    }
}
