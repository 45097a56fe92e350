import QtQuick
import Varnel.Components

Column {
    id: page
    spacing: 20

    Section {
        title: "CommonExpandIcon — collapsed, half-way, expanded (tap the last one)"
        CommonExpandIcon { expand: false }
        CommonExpandIcon {
            Component.onCompleted: controller.value = 0.5
        }
        CommonExpandIcon { expand: true }
        CommonCard {
            id: toggleCard
            width: 220
            height: 48
            pressable: true
            property bool open: false
            onPressed: open = !open
            Row {
                x: 12
                y: 12
                spacing: 8
                CommonExpandIcon { expand: toggleCard.open }
                Text { text: "Toggle section"; font: Theme.bodyMedium; color: Theme.onSurfaceVariant }
            }
        }
    }

    Section {
        title: "EffectGestureDetector (long-press) and ProxyDecorator at 0 and 1"
        EffectGestureDetector {
            width: 180
            height: 72
            CommonCard {
                anchors.fill: parent
                type: "filled"
                info: ({ label: "Long-press me", icon: "touch_app" })
            }
        }
        ProxyDecorator {
            progress: 0
            width: 180
            height: 48
            Rectangle { anchors.fill: parent; radius: 8; color: Theme.surfaceContainerHigh
                Text { anchors.centerIn: parent; text: "Row at rest"; font: Theme.bodyMedium; color: Theme.onSurface } }
        }
        ProxyDecorator {
            progress: 1
            width: 180
            height: 48
            Rectangle { anchors.fill: parent; radius: 8; color: Theme.surfaceContainerHighest
                Text { anchors.centerIn: parent; text: "Row dragged (×1.02)"; font: Theme.bodyMedium; color: Theme.onSurface } }
        }
    }

    Section {
        title: "AnimatedCrossSlide — first, half-way, second"
        Repeater {
            model: ["showFirst", "half", "showSecond"]
            Rectangle {
                required property string modelData
                width: 220
                height: 92
                radius: 12
                color: Theme.surfaceContainer
                AnimatedCrossSlide {
                    id: slide
                    anchors.fill: parent
                    anchors.margins: 8
                    crossSlideState: modelData === "showSecond" ? "showSecond" : "showFirst"
                    Component.onCompleted: if (modelData === "half") controller.value = 0.5
                    firstChild: Component {
                        Rectangle { height: 76; radius: 8; color: Theme.primaryContainer
                            Text { anchors.centerIn: parent; text: "Menu · Меню"; font: Theme.bodyMedium; color: Theme.onPrimaryContainer } }
                    }
                    secondChild: Component {
                        Rectangle { height: 76; radius: 8; color: Theme.tertiaryContainer
                            Text { anchors.centerIn: parent; text: "Sub-menu · 子菜单"; font: Theme.bodyMedium; color: Theme.onTertiaryContainer } }
                    }
                }
            }
        }
        CommonFilledButton {
            id: flip
            text: "Switch"
            property bool second: false
            onPressed: second = !second
        }
        Rectangle {
            width: 220
            height: 92
            radius: 12
            color: Theme.surfaceContainer
            AnimatedCrossSlide {
                anchors.fill: parent
                anchors.margins: 8
                crossSlideState: flip.second ? "showSecond" : "showFirst"
                firstChild: Component { Text { text: "First"; font: Theme.titleMedium; color: Theme.onSurface } }
                secondChild: Component { Text { text: "Second"; font: Theme.titleMedium; color: Theme.primary } }
            }
        }
    }

    Section {
        title: "FadeThroughBox, FadeScaleBox, FadeRotationScaleBox (the button swaps their content)"
        CommonFilledButton {
            id: swap
            text: "Swap content"
            property int n: 0
            onPressed: n = n + 1
        }
        Rectangle {
            width: 160; height: 56; radius: 12; color: Theme.surfaceContainerHigh
            FadeThroughBox {
                anchors.fill: parent
                anchors.margins: 8
                key: swap.n
                sourceComponent: swap.n % 2 === 0 ? a : b
            }
        }
        Rectangle {
            width: 160; height: 56; radius: 12; color: Theme.surfaceContainerHigh
            FadeScaleBox {
                anchors.fill: parent
                anchors.margins: 8
                key: swap.n
                sourceComponent: swap.n % 2 === 0 ? a : b
            }
        }
        Rectangle {
            width: 56; height: 56; radius: 28; color: Theme.primaryContainer
            FadeRotationScaleBox {
                anchors.fill: parent
                key: swap.n
                sourceComponent: swap.n % 2 === 0 ? editIcon : doneIcon
            }
        }
        Component { id: a; Text { text: "12 ms"; font: Theme.titleMedium; color: Theme.primary } }
        Component { id: b; Text { text: "Timeout"; font: Theme.titleMedium; color: Theme.error } }
        Component { id: editIcon; Icon { name: "edit"; color: Theme.onPrimaryContainer } }
        Component { id: doneIcon; Icon { name: "done"; color: Theme.onPrimaryContainer } }
    }
}
