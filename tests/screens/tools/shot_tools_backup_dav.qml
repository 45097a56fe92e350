import QtQuick
import Varnel.App
import Varnel.ScreenTest
import Varnel.Tools

// Backup and restore with a WebDAV account whose server does not answer (the red dot), and the
// account dialog opened on it.
ScreenCase {
    name: "tools-backup-dav"
    seeds: ["profiles"]
    page: "tools"
    widths: [500, 1000]
    property int shot: 0
    property Component view: Component { BackupAndRestoreView {} }
    property Component form: Component { WebDavFormDialog {} }
    property WebDavForm account: WebDavForm {
        uri: "http://127.0.0.1:9/remote.php/dav/files/alice"
        user: "alice@example.org"
        password: "not-a-real-password"
    }
    function prepare(frame) {
        account.submit()
        frame.navigator.pushPage(view, {})
        if (shot % 2 === 1)
            frame.navigator.showDialog(form, {})
        shot += 1
    }
}
