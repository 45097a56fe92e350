import QtQuick
import Varnel.App
import Varnel.ScreenTest
import Varnel.Tools
import "steps.js" as Steps

// Backup and restore with a WebDAV account whose server does not answer (the red dot), and the
// account dialog opened on it.
ScreenCase {
    name: "tools-backup-dav"
    seeds: ["profiles"]
    page: "tools"
    widths: [500, 1000]
    property int shot: 0
    property WebDavForm account: WebDavForm {
        uri: "http://127.0.0.1:9/remote.php/dav/files/alice"
        user: "alice@example.org"
        password: "not-a-real-password"
    }
    // The account dialog opens once the page is in, so it blurs the page behind it.
    function prepare(root) {
        account.submit()
        Steps.openEntry(root, "backupEntry")
        const withDialog = shot % 2 === 1
        shot += 1
        if (!withDialog)
            return null
        return function() {
            const page = Steps.find(root, "backupAndRestoreView")
            if (page)
                page.openWebDavForm()
        }
    }
}
