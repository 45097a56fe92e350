import QtQuick
import QtQuick.Controls
import Varnel.Components

// One line of text that offers its full text as a tooltip only when it does not fit its width.
Text {
    id: root
    readonly property real fullWidth: Math.ceil(metrics.advanceWidth)
    readonly property bool cut: root.width < root.fullWidth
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
    ToolTip.visible: root.cut && (hover.hovered || root._longPressed)
    ToolTip.text: root.text
    ToolTip.delay: 500
}
