import QtQuick
import Varnel.Components

// The decorative terminal of the sign-in stage: a window with an accent line, three dots, the title
// "auth-shell.log" and "live", then the lines, the last one with the "> " prompt and the others with
// "$ ". It fills the given size (at least 170 high when compact, 196 otherwise); lines that do not fit
// scroll. A change in the number of lines cross-fades the list; nothing else moves, so it stays cheap
// to draw twice (the overlay stage draws a blurred copy).
//   linesBottom   where something lies over the panel (the upright stage's card), in the panel's own
//                 coordinates: a line that would reach below it is not drawn, rather than be cut
//                 through by what covers it. Negative: no such limit.
Item {
    id: panel
    property var lines: []
    property bool compact: false
    property real linesBottom: -1

    readonly property bool dark: Theme.dark
    // The three tones: the base, the accent (primary) and the secondary (tertiary).
    readonly property color accent: dark ? Qt.lighter(Theme.primary, 1.15) : Theme.primary
    readonly property color secondaryTone: Theme.tertiary
    readonly property color baseTop: dark ? Qt.darker(Theme.surfaceContainerLowest, 1.25) : Theme.surfaceContainerLowest
    readonly property color baseBottom: dark ? Qt.darker(Theme.surfaceContainer, 1.35) : Theme.surfaceContainerHigh
    readonly property color strongText: Theme.onSurface
    readonly property color mutedText: Theme.onSurfaceVariant

    implicitHeight: panel.compact ? 170 : 196

    ElevationShadow {
        // The soft shadow 14 below, blurred by 22.
        x: -blur
        y: 14 - blur
        width: parent.width + 2 * blur
        height: parent.height + 2 * blur
        radius: 26
        blur: 22
        color: Theme.alpha(Theme.shadow, panel.dark ? 70 : 26)
    }
    Rectangle {
        id: frame
        objectName: "terminalWindow"
        anchors.fill: parent
        radius: 26
        border.width: 1
        border.color: Theme.alpha(panel.accent, panel.dark ? 60 : 45)
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: panel.baseTop }
            GradientStop { position: 0.6; color: Qt.tint(panel.baseBottom, Theme.alpha(panel.accent, 10)) }
            GradientStop { position: 1; color: Qt.tint(panel.baseBottom, Theme.alpha(panel.secondaryTone, 16)) }
        }

        Column {
            id: content
            anchors.fill: parent
            anchors.margins: panel.compact ? 15 : 17
            spacing: 0

            Rectangle {
                width: content.width
                height: 1
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: panel.accent }
                    GradientStop { position: 0.55; color: panel.secondaryTone }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
            Item { width: 1; height: 14 }
            Row {
                id: titleRow
                width: content.width
                spacing: 6
                Repeater {
                    model: [Theme.alpha(Theme.error, 224), panel.secondaryTone, panel.accent]
                    delegate: Rectangle {
                        required property color modelData
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        radius: 5
                        color: modelData
                    }
                }
                Item { width: 6; height: 1 }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, titleRow.width - 3 * 16 - 6 - 8 - live.implicitWidth)
                    text: "auth-shell.log"
                    font.family: Theme.monoFamily
                    font.pixelSize: Theme.labelSmall.pixelSize
                    font.letterSpacing: 0.4
                    color: panel.mutedText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    id: live
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "live"
                    font.family: Theme.monoFamily
                    font.pixelSize: Theme.labelSmall.pixelSize
                    font.weight: Font.Bold
                    font.letterSpacing: 0.45
                    color: panel.accent
                }
            }
            Item { width: 1; height: 14 }
            Flickable {
                id: scroller
                objectName: "terminalLines"
                width: content.width
                height: Math.max(panel.compact ? 92 : 100, content.height - 1 - 14 - titleRow.height - 14)
                contentWidth: width
                contentHeight: lineColumn.implicitHeight
                clip: true
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: lineColumn
                    width: scroller.width
                    spacing: 8
                    opacity: 1
                    Repeater {
                        id: lineRepeater
                        model: panel.lines
                        delegate: Row {
                            id: line
                            required property string modelData
                            required property int index
                            readonly property bool last: index === panel.lines.length - 1
                            // Hidden by opacity, so the lines after it keep their places.
                            readonly property real bottomInPanel: content.y + scroller.y + line.y + line.height
                                                                  - scroller.contentY
                            opacity: panel.linesBottom < 0 || line.bottomInPanel <= panel.linesBottom ? 1 : 0
                            width: lineColumn.width
                            Text {
                                id: prompt
                                textFormat: Text.PlainText
                                objectName: "prompt" + line.index
                                text: line.last ? "> " : "$ "
                                font.family: Theme.monoFamily
                                font.pixelSize: Theme.bodySmall.pixelSize
                                font.weight: Font.Bold
                                color: panel.accent
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: line.width - prompt.implicitWidth
                                text: line.modelData
                                font.family: Theme.monoFamily
                                font.pixelSize: Theme.bodySmall.pixelSize
                                lineHeight: 1.5
                                wrapMode: Text.Wrap
                                color: line.last ? panel.strongText : panel.mutedText
                            }
                        }
                    }
                    // A change in the number of lines fades the list in again.
                    property int shownCount: panel.lines.length
                    onShownCountChanged: fade.restart()
                    NumberAnimation on opacity {
                        id: fade
                        running: false
                        from: 0
                        to: 1
                        duration: 260
                        easing.type: Easing.OutCubic
                    }
                }
            }
        }
    }
}
