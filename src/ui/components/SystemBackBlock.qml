import QtQuick
import Varnel.Components

// Holds the application-wide back block (BackBlock.blocked) from the frame after it appears until the
// frame after it goes. The shell's back-or-exit action (window close, Ctrl+W) does nothing while any
// block is held. It shows its content unchanged.
Item {
    id: block
    default property alias content: holder.data
    property int _token: -1

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    Component.onCompleted: block._token = BackBlock.holdAfterNextFrame(block.Window.window)
    Component.onDestruction: BackBlock.releaseAfterNextFrame(block._token, block.Window.window)
}
