import QtQuick
import Varnel.Components

// The sliding segmented tab bar. `model` lists the segments in order as {value, label}; the bar shows
// `groupValue` (none, or a value not in the list, shows no thumb) and reports the user's choice through
// valueChanged(value). It never moves the thumb to a tapped segment by itself: the owner passes the
// value back. Pressing the thumb and dragging moves it along, reporting once at the release.
Item {
    id: root
    property var model: []
    property var groupValue
    property color thumbColor: Theme.surfaceContainerLowest
    property real padding: 2
    // The width the bar may take; segments share it when their labels need more.
    property real availableWidth: Number.POSITIVE_INFINITY
    readonly property alias row: row

    signal valueChanged(var value)

    function _indexOf(v) {
        for (let i = 0; i < root.model.length; ++i) {
            if (root.model[i].value === v)
                return i
        }
        return -1
    }

    implicitWidth: row.implicitWidth + 2 * root.padding
    implicitHeight: row.implicitHeight + 2 * root.padding

    SegmentedRow {
        id: row
        x: Math.max(root.padding, (root.width - width) / 2)
        y: Math.max(root.padding, (root.height - height) / 2)
        width: implicitWidth
        height: implicitHeight
        maxWidth: root.availableWidth - 2 * root.padding
        framePadding: root.padding
        outerSize: Qt.size(root.width, root.height)
        mirrored: root.LayoutMirroring.enabled
        thumbColor: root.thumbColor
        groupIndex: root._indexOf(root.groupValue)
        onValueChosen: (index) => root.valueChanged(root.model[index].value)

        Repeater {
            model: root.model
            delegate: Item {
                id: segment
                required property var modelData
                required property int index
                readonly property bool highlighted: feedback.highlighted
                SegmentFeedback {
                    id: feedback
                    row: root.row
                    index: segment.index
                    target: label
                }

                // The size is that of the label in its bold weight, so gaining the thumb never resizes it.
                implicitWidth: sizer.implicitWidth
                implicitHeight: sizer.implicitHeight

                Accessible.role: Accessible.Button
                Accessible.name: segment.modelData.label
                Accessible.checkable: true
                Accessible.checked: segment.modelData.value === root.groupValue
                Accessible.onPressAction: root.valueChanged(segment.modelData.value)

                Text {
                    id: sizer
                    textFormat: Text.PlainText
                    visible: false
                    text: segment.modelData.label
                    font.pixelSize: 13
                    font.weight: 600
                }
                Text {
                    id: label
                    textFormat: Text.PlainText
                    objectName: "segmentLabel"
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    font.pixelSize: 13
                    font.weight: segment.highlighted ? 600 : 500
                    // The weight moves with the thumb over 200 ms on the ease curve.
                    Behavior on font.weight {
                        NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.25, 0.1, 0.25, 1, 1, 1] }
                    }
                    color: Theme.onSurface
                    opacity: feedback.contentOpacity
                    transform: feedback.contentScale
                }
            }
        }
    }
}
