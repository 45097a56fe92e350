import QtQuick
import Varnel.Components

// A sliding segmented bar of the three outbound modes whose segments are boxes of a given height (the
// library's tab bar sizes its segments by their labels). Its thumb takes the current mode's colour and
// only the chosen segment's label its mode's label colour; a press shows as in the library's tab bar
// (SegmentFeedback). It never moves by itself: chosen(value) reports the user's choice and the owner
// passes the new mode back.
Item {
    id: root
    property var model: []          // [{ value, label, color, selectedLabelColor }]
    property var groupValue
    property real segmentHeight: 48
    signal chosen(var value)

    function _indexOf(v) {
        for (let i = 0; i < root.model.length; ++i) {
            if (root.model[i].value === v)
                return i
        }
        return -1
    }
    readonly property int groupIndex: root._indexOf(root.groupValue)
    readonly property color thumbColor: root.groupIndex >= 0 ? root.model[root.groupIndex].color : "transparent"

    implicitHeight: root.segmentHeight

    SegmentedRow {
        id: segments
        objectName: "modeSegments"
        width: root.width
        height: root.height
        minWidth: root.width
        maxWidth: root.width
        framePadding: 0
        outerSize: Qt.size(root.width, root.height)
        mirrored: root.LayoutMirroring.enabled
        thumbColor: root.thumbColor
        groupIndex: root.groupIndex
        onValueChosen: (index) => root.chosen(root.model[index].value)

        Repeater {
            model: root.model
            delegate: Item {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: segment.index === root.groupIndex
                // Pressed, it fades as a segment of the library's tab bar does.
                SegmentFeedback {
                    id: feedback
                    row: segments
                    index: segment.index
                    target: label
                }
                objectName: "modeSegment_" + segment.modelData.value
                implicitWidth: label.implicitWidth + 8
                implicitHeight: root.segmentHeight

                Text {
                    id: label
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 8)
                    text: segment.modelData.label
                    font: DashboardStyle.titleSmallPlus
                    color: segment.selected ? segment.modelData.selectedLabelColor : Theme.onSurface
                    opacity: feedback.contentOpacity
                    transform: feedback.contentScale
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }
}
