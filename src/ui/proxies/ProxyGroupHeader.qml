import QtQuick
import Varnel.App
import Varnel.Components

// The header card of a group in the list view: its icon (by the style's icon style), name, type and
// current selection; while the group is unfolded an adjust button (scroll to the selected member) and
// a test button; a fold button whose arrow turns half a turn while unfolded. A press on the card
// folds or unfolds the group.
//
// Presses are taken by mouse areas, which keep them from what lies beneath: the pinned copy of a
// header sits right over the list's own header, and both must not fold the group at once.
CommonCard {
    id: header
    // The group's key (what a fold or a test sends) and its name as drawn.
    property string groupName
    property string shownGroupName
    property string groupType
    property string icon
    property string subtitle
    property bool unfolded: false
    // "none", "standard" or "icon".
    property string iconStyle: "standard"
    signal toggleRequested()
    signal adjustRequested()

    readonly property real rowHeight: Theme.titleMediumHeight + 4 + Theme.bodyMediumHeight
    readonly property string testKey: App.proxies.groupTestKey(header.groupName)

    type: "filled"
    pressable: false
    radius: 18 * Theme.scaleFactor

    // State layer of the press and hover feedback, and the press itself.
    Rectangle {
        anchors.fill: parent
        radius: header.cornerRadius
        color: Theme.onSurfaceVariant
        opacity: area.pressed ? 0.12 : 0.06
        visible: area.pressed || area.containsMouse
    }
    MouseArea {
        id: area
        objectName: "groupHeaderArea"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: header.toggleRequested()
    }

    StateValue {
        id: testing
        name: "isUpdatingProvider"
        key: header.testKey
    }

    Item {
        id: content
        x: 16
        width: header.width - 32
        height: header.height
        implicitHeight: header.rowHeight

        Loader {
            id: iconBox
            anchors.verticalCenter: parent.verticalCenter
            active: header.iconStyle !== "none"
            width: active ? header.rowHeight : 0
            height: header.rowHeight
            sourceComponent: header.iconStyle === "icon" ? bareIcon : boxedIcon
        }
        Component {
            id: boxedIcon
            Rectangle {
                radius: 12
                color: Theme.secondaryContainer
                CommonTargetIcon {
                    anchors.centerIn: parent
                    src: header.icon
                    size: Math.max(0, header.rowHeight - 12 * Theme.scaleFactor)
                }
            }
        }
        Component {
            id: bareIcon
            Item {
                CommonTargetIcon {
                    anchors.centerIn: parent
                    src: header.icon
                    size: Math.max(0, header.rowHeight - 8)
                }
            }
        }

        Column {
            anchors.left: iconBox.right
            anchors.leftMargin: iconBox.active ? 16 : 0
            anchors.right: buttons.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            // The group's name, and its type with the member it uses: emoji in the bundled emoji font.
            EmojiText {
                objectName: "groupHeaderName"
                // Read out as a plain text would be (the painted item exposes nothing by itself).
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: header.shownGroupName
                font.family: Theme.titleMedium.family
                font.pixelSize: Theme.titleMedium.pixelSize
                font.weight: Theme.titleMedium.weight
                color: Theme.onSurface
                elide: Qt.ElideRight
                maximumLineCount: 1
            }
            EmojiText {
                objectName: "groupHeaderSubtitle"
                // Read out as a plain text would be (the painted item exposes nothing by itself).
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: header.subtitle
                font: Theme.labelMedium
                color: Theme.onSurfaceVariant
                opacity: 0.8
                elide: Qt.ElideRight
                maximumLineCount: 1
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            Item {
                visible: header.unfolded
                width: 19 + 4
                height: 19 + 4
                anchors.verticalCenter: parent.verticalCenter
                Icon {
                    anchors.centerIn: parent
                    name: "adjust"
                    size: 19
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: header.adjustRequested()
                }
                objectName: "groupHeaderAdjust"
            }
            Item { visible: header.unfolded; width: 2; height: 1 }
            Item {
                objectName: "groupHeaderTest"
                visible: header.unfolded
                width: 20 + 4
                height: 20 + 4
                anchors.verticalCenter: parent.verticalCenter
                Icon {
                    anchors.centerIn: parent
                    visible: testing.value !== true
                    name: "network_ping"
                    size: 20
                }
                DelaySpinner {
                    anchors.centerIn: parent
                    visible: testing.value === true
                    width: 18
                    height: 18
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: App.proxies.testGroup(header.groupName)
                }
            }
            Item { width: 6; height: 1 }
            Rectangle {
                objectName: "groupHeaderFold"
                width: 24 + 4
                height: 24 + 4
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondaryContainer
                CommonExpandIcon {
                    anchors.centerIn: parent
                    expand: header.unfolded
                    size: 24
                    color: Theme.onSecondaryContainer
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: header.toggleRequested()
                }
            }
        }
    }
}
