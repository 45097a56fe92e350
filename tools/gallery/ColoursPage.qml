import QtQuick
import Varnel.Components

Column {
    id: page
    spacing: 20

    Section {
        title: "Every role of the current scheme (seed " + Theme.hex(Theme.seedColor) + ", " + Theme.schemeVariant + ")"
        Repeater {
            model: Theme.roleNames()
            Rectangle {
                id: roleSwatch
                required property string modelData
                width: 150
                height: 52
                radius: 8
                color: Theme.colors[modelData]
                border.width: 1
                border.color: Theme.outlineVariant
                Column {
                    anchors.centerIn: parent
                    Text { text: modelData; font: Theme.labelSmall
                        color: Theme.contrastText(roleSwatch.color) }
                    Text { text: Theme.hex(roleSwatch.color); font: Theme.labelSmall
                        color: Theme.contrastText(roleSwatch.color) }
                }
            }
        }
    }

    Section {
        title: "The nine variants from the same seed"
        Repeater {
            model: Theme.variantNames()
            Column {
                id: variantColumn
                required property string modelData
                readonly property var scheme: Theme.previewScheme(Theme.seedColor, modelData, Theme.dark)
                spacing: 4
                Text { text: modelData; font: Theme.labelMedium; color: Theme.onSurface }
                Row {
                    spacing: 2
                    Repeater {
                        model: ["primary", "primaryContainer", "secondary", "secondaryContainer", "tertiary", "tertiaryContainer", "surfaceContainer"]
                        Rectangle {
                            required property string modelData
                            width: 22; height: 22; radius: 4
                            color: variantColumn.scheme[modelData]
                        }
                    }
                }
            }
        }
    }

    Section {
        title: "Preset seed colours"
        Repeater {
            model: Theme.presetColors()
            CommonCard {
                id: swatch
                required property color modelData
                width: 64
                height: 64
                pressable: true
                isSelected: Qt.colorEqual(Theme.seedColor, modelData)
                onPressed: Theme.seedColor = modelData
                selectOverlay: Component { Item { SelectIcon { anchors.centerIn: parent } } }
                Rectangle { x: 12; y: 12; width: 40; height: 40; radius: 20; color: swatch.modelData }
            }
        }
    }
}
