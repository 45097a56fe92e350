import QtQuick
import Varnel.Components

// A row of one continuous group (the entries of the list and map input pages): a filled surface whose
// top corners are rounded (24, continuous) when `isFirst` and bottom corners when `isLast`, with a
// divider indented 14 under every row but the last. The decorator form (the copy under the finger
// while a row is dragged) has no shape, no divider and no press.
//
//   isDecorator, isFirst, isLast, title, subtitle, trailing (Component), isSelected, pressable
//   pressed(): a press on the row (not in the decorator form)
//   tapHandler: the row's own tap handler, for gestures layered on it (a reorderable list starts its
//               drag from the handler's long press and follows its point until release)
Item {
    id: root
    property bool isDecorator: false
    property bool isFirst: false
    property bool isLast: false
    property string title
    property string subtitle
    property Component trailing: null
    property bool isSelected: false
    property bool pressable: true
    readonly property real topRadius: root.isDecorator ? 0 : (root.isFirst ? 24 : 0)
    readonly property real bottomRadius: root.isDecorator ? 0 : (root.isLast ? 24 : 0)
    readonly property bool showsDivider: !root.isDecorator && !root.isLast
    readonly property color contentColor: root.isSelected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
    readonly property alias tapHandler: tap
    signal pressed()

    implicitWidth: 320
    implicitHeight: Math.max(56, texts.implicitHeight + 28)

    SuperellipseBox {
        id: shape
        objectName: "shape"
        anchors.fill: parent
        topLeftRadius: root.topRadius
        topRightRadius: root.topRadius
        bottomLeftRadius: root.bottomRadius
        bottomRightRadius: root.bottomRadius
        color: root.isSelected ? Theme.alpha(Theme.secondaryContainer, 204) : Theme.surfaceContainerHigh
    }
    SuperellipseBox {
        anchors.fill: parent
        topLeftRadius: root.topRadius
        topRightRadius: root.topRadius
        bottomLeftRadius: root.bottomRadius
        bottomRightRadius: root.bottomRadius
        color: root.contentColor
        opacity: !root.isDecorator && root.pressable ? (tap.pressed ? 0.12 : hover.hovered ? 0.06 : 0) : 0
    }
    Column {
        id: texts
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, root.width - 32 - (trailingLoader.item ? trailingLoader.width + 16 : 0))
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: root.title
            font: Theme.bodyLarge
            color: root.isSelected ? Theme.onSecondaryContainer : Theme.onSurface
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: root.subtitle !== ""
            text: root.subtitle
            font: Theme.bodyMedium
            color: root.contentColor
            elide: Text.ElideRight
        }
    }
    Loader {
        id: trailingLoader
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: root.trailing
    }
    CommonDivider {
        objectName: "rowDivider"
        visible: root.showsDivider
        // Inside the row's own bottom edge: the next row is drawn over anything below it.
        y: root.height - 0.5
        width: root.width
        indent: 14
        endIndent: 14
    }
    HoverHandler {
        id: hover
        enabled: !root.isDecorator && root.pressable
    }
    TapHandler {
        id: tap
        enabled: !root.isDecorator && root.pressable
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.activate()
    }
    // The row's press; subtypes may route it elsewhere.
    function activate() {
        root.pressed()
    }
}
