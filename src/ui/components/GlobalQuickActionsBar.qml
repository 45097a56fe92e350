import QtQuick
import Varnel.Components

// The theme-mode and language quick actions side by side (or stacked), 6 apart.
//
//   compact: small square faces instead of labelled pills; bordered: faces with background and border
//   direction: "horizontal" | "vertical"
Item {
    id: root
    property bool compact: true
    property bool bordered: true
    property string direction: "horizontal"
    readonly property alias themeAction: themeAction
    readonly property alias localeAction: localeAction

    implicitWidth: root.direction === "vertical" ? Math.max(themeAction.implicitWidth, localeAction.implicitWidth)
                                                 : themeAction.implicitWidth + 6 + localeAction.implicitWidth
    implicitHeight: root.direction === "vertical" ? themeAction.implicitHeight + 6 + localeAction.implicitHeight
                                                  : Math.max(themeAction.implicitHeight, localeAction.implicitHeight)
    width: implicitWidth
    height: implicitHeight

    GlobalThemeQuickAction {
        id: themeAction
        objectName: "themeQuickAction"
        compact: root.compact
        bordered: root.bordered
    }
    GlobalLocaleQuickAction {
        id: localeAction
        objectName: "localeQuickAction"
        compact: root.compact
        bordered: root.bordered
        x: root.direction === "vertical" ? 0 : themeAction.implicitWidth + 6
        y: root.direction === "vertical" ? themeAction.implicitHeight + 6 : 0
    }
}
