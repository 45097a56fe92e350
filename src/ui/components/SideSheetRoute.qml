import QtQuick
import Varnel.Components

// The modal side sheet: it slides in from the right edge over 300 ms and out over 200 ms along the
// standard decelerate curve, pinned to the top, over a barrier that dims to black at alpha 138 along
// the ease curve. With `blur` the content behind is blurred at full strength for the whole life of the
// route; only the dim fades. No drag closes it; a tap on the barrier does.
//
// Its size is its content's: content that declares `fillsSheet: true` (AdaptiveSheetScaffold does) is
// as wide as `maxWidth` and as high as the view; any other content keeps its implicit size within
// 0..maxWidth and 0..the view's height.
RouteHost {
    id: host
    property real maxWidth: 360
    property bool blur: true
    property string sheetType: "sideSheet"
    readonly property bool fills: !!host.contentItem && host.contentItem.fillsSheet === true
    readonly property real sheetWidth: !host.contentItem ? 0
        : host.fills ? host.maxWidth : Math.max(0, Math.min(host.maxWidth, host.contentItem.implicitWidth))
    readonly property real sheetHeight: !host.contentItem ? 0
        : host.fills ? host.height : Math.max(0, Math.min(host.height, host.contentItem.implicitHeight))
    readonly property real animationValue: Curves.transform("standardDecelerate", host.value)
    readonly property alias sheet: surface

    barrierColor: Qt.rgba(0, 0, 0, 138 / 255)
    barrierProgress: Curves.transform("ease", host.value)
    barrierDismissible: true
    enterDuration: 300
    exitDuration: 200
    contentParent: surface

    BackdropBlur {
        id: blurLayer
        anchors.fill: parent
        z: -1
        source: host.blur && host.navigator ? host.navigator._backdropFor(host) : null
    }

    Rectangle {
        id: surface
        width: host.sheetWidth
        height: host.sheetHeight
        x: OverlayGeometry.sideSheetX(host.width, host.sheetWidth, host.animationValue)
        y: 0
        color: Theme.surface
        clip: true
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }

    onContentItemChanged: {
        if (!host.contentItem)
            return
        if ("sheetType" in host.contentItem)
            host.contentItem.sheetType = host.sheetType
        host.contentItem.width = Qt.binding(() => host.sheetWidth)
        host.contentItem.height = Qt.binding(() => host.sheetHeight)
    }
}
