import QtQuick
import Varnel.Components

// A line of text (or a few, when it wraps) that offers its full text as a tooltip only when it does
// not fit.
Text {
    id: root
    textFormat: Text.PlainText
    readonly property real fullWidth: Math.ceil(metrics.advanceWidth)
    readonly property bool cut: root.wrapMode === Text.NoWrap ? root.width < root.fullWidth : root.truncated
    property bool _longPressed: false

    maximumLineCount: 1
    elide: Text.ElideRight

    TextMetrics {
        id: metrics
        font: root.font
        text: root.text
    }
    HoverHandler {
        id: hover
        enabled: root.cut
    }
    TapHandler {
        enabled: root.cut
        onLongPressed: root._longPressed = true
        onPressedChanged: if (!pressed) root._longPressed = false
    }
    // The library's tooltip rather than the style's shared one: that one is a white box whatever the
    // theme, and reads its text as markup.
    CommonToolTip {
        objectName: "tooltipTextTip"
        parent: root
        text: root.text
        visible: root.cut && (hover.hovered || root._longPressed)
    }
}
