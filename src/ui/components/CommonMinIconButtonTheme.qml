import QtQuick

// Makes the icon buttons inside it compact (they look for this marker among their ancestors).
Item {
    readonly property bool varnelMinIconButtonTheme: true
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item {
        id: holder
        anchors.fill: parent
    }
}
