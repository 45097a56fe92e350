import QtQuick
import Varnel.Shell
import QtQuick.Window
import Varnel.Components

// The client's one window: frameless (the shell draws its own title bar), the brand's title, and the
// application frame filling it. The window service prepares and shows it.
Window {
    id: window
    width: 650
    height: 570
    minimumWidth: 380
    minimumHeight: 400
    title: "Varnel"
    color: Theme.surface

    readonly property alias frame: frame

    AppRoot {
        id: frame
        anchors.fill: parent
    }
}
