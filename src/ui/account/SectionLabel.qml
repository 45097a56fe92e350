import QtQuick
import Varnel.Components

// The caption of an account section: the text in the medium label style, semi-bold and muted, with
// an optional control (`trailing`) at the right end of the row.
Item {
    id: label
    property string text
    property alias trailing: trailingHolder.data

    implicitWidth: caption.implicitWidth + trailingHolder.childrenRect.width
    implicitHeight: Math.max(caption.implicitHeight, trailingHolder.childrenRect.height)

    Text {
        id: caption
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.right: trailingHolder.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: label.text
        font.family: Theme.labelMedium.family
        font.pixelSize: Theme.labelMedium.pixelSize
        font.weight: Font.DemiBold
        font.letterSpacing: 0.4
        color: Theme.onSurfaceVariant
        elide: Text.ElideRight
    }
    Item {
        id: trailingHolder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
