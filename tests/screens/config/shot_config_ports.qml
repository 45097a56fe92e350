import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The ports dialog opened from the basic configuration with the SOCKS port equal to the mixed port,
// submitted: the dialog opens its further fields and shows the conflict.
ScreenCase {
    name: "config-ports"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    // The dialog follows once the page has slid in and laid out, and is submitted once it is open.
    function prepare(frame) {
        const navigator = frame.navigator
        ScreenRig.pushPage(navigator, "qrc:/qt/qml/Varnel/Config/ConfigView.qml")
        return function() {
            const mixed = App.config.ports()[0]
            App.config.setPorts([mixed, 0, mixed, 0, 0])
            find(navigator.topHost.contentItem, "portItem").handleShowPortDialog()
            return function() {
                const dialog = find(navigator, "portsDialog")
                if (dialog)
                    dialog.handleUpdate()
            }
        }
    }
}
