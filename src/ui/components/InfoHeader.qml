import QtQuick
import QtQuick.Layouts
import Varnel.Components

// Icon and label of a card, with optional actions at the right end. The label takes up to
// `maxLines` lines (where the card has the height for them) before it is cut.
Item {
    id: root
    property var info: null              // { label, icon }
    property int maxLines: 1
    default property alias actions: actionRow.data
    property real leftPadding: Theme.baseInfoInset
    property real rightPadding: Theme.baseInfoInset
    property real topPadding: Theme.baseInfoInset
    property real bottomPadding: Theme.baseInfoInset
    readonly property bool hasActions: actionRow.children.length > 0
    readonly property real verticalReduction: root.hasActions ? 8 * Theme.cappedScaleFactor : 0

    implicitWidth: row.implicitWidth + root.leftPadding + root.rightPadding
    implicitHeight: row.implicitHeight + Math.max(0, root.topPadding - root.verticalReduction)
                    + Math.max(0, root.bottomPadding - root.verticalReduction)

    RowLayout {
        id: row
        x: root.leftPadding
        y: Math.max(0, root.topPadding - root.verticalReduction)
        width: root.width - root.leftPadding - root.rightPadding
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Icon {
                visible: !!root.info && !!root.info.icon
                name: root.info && root.info.icon ? root.info.icon : ""
                size: 24
                color: Theme.onSurfaceVariant
            }
            TooltipText {
                id: label
                objectName: "infoTitle"
                Layout.fillWidth: true
                maximumLineCount: Math.max(1, root.maxLines)
                wrapMode: root.maxLines > 1 ? Text.Wrap : Text.NoWrap
                text: root.info ? root.info.label : ""
                font: Theme.titleSmall
                color: Theme.onSurfaceVariant
            }
        }
        Item {
            visible: root.hasActions
            Layout.preferredHeight: Theme.titleSmallHeight + 16 * Theme.scaleFactor
            Layout.preferredWidth: actionRow.implicitWidth
            Row {
                id: actionRow
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
            }
        }
    }
}
