import QtQuick
import Varnel.Components

// The theme-mode quick action: a face showing the current mode (QuickActionSettings.themeMode) and a
// menu of Auto / Light / Dark, a divider and Theme. A mode entry asks the host for that mode
// (QuickActionSettings.themeModeRequested); Theme opens the host's theme page as a full page
// (QuickActionSettings.themePage) and tells it through themeViewRequested. Dismissing does nothing.
//
//   compact: small square face (icon 17) instead of the labelled pill; bordered: see CompactActionButton
//   autoText / lightText / darkText / themeText: the host's texts
Item {
    id: root
    property bool compact: true
    property bool bordered: true
    property string autoText: ComponentTexts.texts.auto
    property string lightText: ComponentTexts.texts.light
    property string darkText: ComponentTexts.texts.dark
    property string themeText: ComponentTexts.texts.theme
    readonly property string mode: QuickActionSettings.themeMode
    readonly property string icon: root.mode === "light" ? "light_mode" : root.mode === "dark" ? "dark_mode" : "brightness_auto"
    readonly property string label: root.mode === "light" ? root.lightText : root.mode === "dark" ? root.darkText : root.autoText
    readonly property var entries: [
        { value: "system", icon: "brightness_auto", text: root.autoText },
        { value: "light", icon: "light_mode", text: root.lightText },
        { value: "dark", icon: "dark_mode", text: root.darkText },
        { divider: true },
        { value: "openStudio", icon: "palette", text: root.themeText }
    ]
    property Route menuRoute: null

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight

    Loader {
        id: face
        sourceComponent: root.compact ? compactFace : pillFace
    }
    Component {
        id: compactFace
        CompactActionButton {
            id: compactButton
            bordered: root.bordered
            onPressed: root.openMenu()
            Icon {
                anchors.centerIn: parent
                name: root.icon
                size: 17
                color: Theme.onSurfaceVariant
            }
            CommonToolTip {
                objectName: "themeTip"
                text: root.themeText
                visible: compactButton.hovered
            }
        }
    }
    Component {
        id: pillFace
        QuickActionPill {
            id: pill
            icon: root.icon
            label: root.label
            onPressed: root.openMenu()
            CommonToolTip {
                objectName: "themeTip"
                text: root.themeText
                visible: pill.hovered
            }
        }
    }
    // The menu's component, made when the menu first opens (compiled with the face, the menu would
    // stay in memory for every window that shows the action).
    property Component _menu: null

    function openMenu() {
        const nav = Navigation.of(root)
        if (!nav)
            return null
        const p = root.mapToItem(nav.overlayLayer, 0, root.height + 4)
        if (!root._menu)
            root._menu = Qt.createComponent("ActionMenu.qml", Component.PreferSynchronous, root)
        root.menuRoute = nav.showPopup(root._menu, { entries: root.entries },
                                       { anchor: { x: p.x, y: p.y }, placement: "below" })
        root.menuRoute.then(function(v) { root.choose(v) })
        return root.menuRoute
    }
    function choose(value) {
        if (value === undefined || value === null)
            return
        if (value === "openStudio") {
            QuickActionSettings.requestThemeView()
            const nav = Navigation.of(root)
            if (nav && QuickActionSettings.themePage)
                nav.pushPage(QuickActionSettings.themePage, {})
            return
        }
        QuickActionSettings.chooseThemeMode(value)
    }
}
