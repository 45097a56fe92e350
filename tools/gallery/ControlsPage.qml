import QtQuick
import Varnel.Components

Column {
    id: page
    spacing: 20

    Section {
        title: "CommonTabBar — chosen value, the thumb behind it; a narrow bar shares its width"
        Repeater {
            model: [
                { v: "rule", w: 0 },
                { v: "global", w: 0 },
                { v: "direct", w: 0 },
                { v: "global", w: 170 }
            ]
            CommonTabBar {
                required property var modelData
                width: modelData.w > 0 ? modelData.w : implicitWidth
                availableWidth: modelData.w > 0 ? modelData.w : Number.POSITIVE_INFINITY
                groupValue: modelData.v
                model: [
                    { value: "rule", label: "Rule" },
                    { value: "global", label: "Global" },
                    { value: "direct", label: "Direct" }
                ]
                onValueChanged: (v) => groupValue = v
                Rectangle {
                    z: -2
                    anchors.fill: parent
                    radius: 9
                    color: Theme.surfaceContainerHigh
                }
            }
        }
    }

    Section {
        title: "LineChart and DonutChart — speed samples and traffic shares"
        CommonCard {
            width: 360
            height: 180
            info: ({ label: "Network speed", icon: "speed" })
            LineChart {
                x: 0
                y: 8
                width: 360
                height: 120
                color: Theme.primary
                points: [ [0, 12], [1, 30], [2, 22], [3, 48], [4, 40], [5, 65], [6, 44], [7, 52],
                          [8, 80], [9, 70], [10, 90], [11, 62], [12, 75] ]
            }
        }
        CommonCard {
            width: 180
            height: 180
            info: ({ label: "Traffic usage", icon: "data_usage" })
            DonutChart {
                x: 30
                y: 4
                width: 120
                height: 120
                strokeWidth: 10 * Theme.scaleFactor
                duration: 300
                entries: [ { value: 3.2e9, color: Theme.primary }, { value: 1.1e9, color: Theme.inversePrimary } ]
            }
        }
        CommonCard {
            width: 180
            height: 180
            info: ({ label: "Too small", icon: "block" })
            Text {
                x: 16
                y: 80
                text: "A 20 × 20 ring with a 10 stroke\nhas no inside: nothing is drawn."
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
            }
            DonutChart {
                x: 80
                y: 30
                width: 20
                height: 20
                entries: [ { value: 1, color: Theme.primary } ]
            }
        }
    }

    Section {
        title: "ColorPalette and ColorSchemeBox — hue ring, shade square, scheme previews"
        ColorController { id: picked; color: "#3D7BD9" }
        ColorPalette {
            width: 250
            height: 250
            controller: picked
        }
        Rectangle {
            width: 80
            height: 250
            radius: 14
            color: picked.color
            border.color: Theme.outlineVariant
        }
        Repeater {
            model: [null, "#6750A4", "#3D7BD9", "#2E8B57", "#C2185B"]
            ColorSchemeBox {
                required property var modelData
                required property int index
                width: 88
                height: 88
                primaryColor: modelData
                systemColor: "#B5651D"
                isSelected: index === 2
            }
        }
    }
}
