import QtQuick
import Varnel.Components

// One quick access entry: an icon tile, the title and a two-line description, and at the end a ring
// while its action runs or an arrow while it can be tapped.
Item {
    id: strip
    required property string kind
    required property string title
    required property string description
    required property bool usable
    required property bool busy
    readonly property bool tappable: strip.usable && !strip.busy
    signal activated()

    objectName: "quickAccess_" + strip.kind
    implicitHeight: row.implicitHeight + 32
    height: implicitHeight

    readonly property string iconName: ({ notice: "campaign", invite: "group_add", store: "storefront",
                                          support: "support_agent", telegram: "forum" })[strip.kind] || "link"

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: mouse.containsMouse && strip.tappable ? Theme.alpha(Theme.onSurface, 10) : "transparent"
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 166)
    }
    Row {
        id: row
        x: 16
        y: 16
        width: strip.width - 32
        spacing: 14
        Rectangle {
            width: 40
            height: 40
            radius: 14
            color: strip.usable ? Theme.alpha(Theme.primary, 31) : Theme.alpha(Theme.onSurfaceVariant, 26)
            Icon {
                anchors.centerIn: parent
                name: strip.iconName
                size: 22
                color: strip.usable ? Theme.primary : Theme.onSurfaceVariant
            }
        }
        Column {
            width: row.width - 40 - 14 - 10 - 18
            spacing: 4
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: strip.title
                font.family: Theme.titleSmall.family
                font.pixelSize: Theme.titleSmall.pixelSize
                font.weight: Font.Bold
                color: strip.usable ? Theme.onSurface : Theme.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "stripDescription"
                width: parent.width
                text: strip.description
                textFormat: Text.PlainText
                font: Theme.bodySmall
                lineHeight: 1.35
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
        }
        Item {
            width: 18
            height: 40
            BusyRing {
                anchors.centerIn: parent
                width: 18
                height: 18
                visible: strip.busy
                color: Theme.primary
            }
            Icon {
                anchors.centerIn: parent
                visible: !strip.busy && strip.usable
                name: "arrow_forward"
                size: 18
                color: Theme.onSurfaceVariant
            }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: strip.tappable
        cursorShape: Qt.PointingHandCursor
        onClicked: strip.activated()
    }
}
