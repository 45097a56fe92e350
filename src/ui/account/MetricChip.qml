import QtQuick
import Varnel.Components

// One account figure: "<label>:" ("<label>：" after a Chinese label) in the muted colour, then the value in bold, in a rounded border.
Rectangle {
    id: chip
    property string label
    property string value
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16
    width: implicitWidth
    height: implicitHeight
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: Theme.alpha(Theme.outlineVariant, 166)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Text {
            textFormat: Text.PlainText
            text: chip.label + (/[\u3040-\u30ff\u3400-\u9fff]$/.test(chip.label) ? "\uff1a" : ":")
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
        }
        Text {
            textFormat: Text.PlainText
            objectName: "metricValue"
            text: chip.value
            font.family: Theme.bodyMedium.family
            font.pixelSize: Theme.bodyMedium.pixelSize
            font.weight: Font.Bold
            color: Theme.onSurface
        }
    }
}
