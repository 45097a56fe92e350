import QtQuick
import Varnel.Components

// The language quick action: a face with the badge of the language setting (QuickActionSettings.locale,
// or the interface's language when there is none) and a menu of Default, English, 日本語, Русский and
// 简体中文 with the current setting marked. An entry asks the host for that setting
// (QuickActionSettings.localeRequested; the empty text for Default).
//
//   compact / bordered: as GlobalThemeQuickAction; defaultText / languageText: the host's texts
Item {
    id: root
    property bool compact: true
    property bool bordered: true
    property string defaultText: ComponentTexts.texts.defaultText
    property string languageText: ComponentTexts.texts.language
    readonly property string badge: QuickActionSettings.badgeForLocale(QuickActionSettings.locale,
                                                                        QuickActionSettings.interfaceLanguage)
    readonly property var languages: ["en", "ja", "ru", "zh_CN"]
    readonly property var entries: [{ value: "", icon: "language", text: root.defaultText }].concat(
        root.languages.map(v => ({ value: v, icon: "translate", text: QuickActionSettings.labelForLocale(v) })))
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
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: root.badge
                font.family: Theme.labelMedium.family
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 0.2
                color: Theme.onSurfaceVariant
            }
            CommonToolTip {
                objectName: "localeTip"
                text: root.languageText
                visible: compactButton.hovered
            }
        }
    }
    Component {
        id: pillFace
        QuickActionPill {
            id: pill
            icon: "translate"
            label: root.badge
            onPressed: root.openMenu()
            CommonToolTip {
                objectName: "localeTip"
                text: root.languageText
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
        root.menuRoute = nav.showPopup(root._menu,
                                       { entries: root.entries, selectedValue: QuickActionSettings.locale },
                                       { anchor: { x: p.x, y: p.y }, placement: "below" })
        root.menuRoute.then(function(v) { root.choose(v) })
        return root.menuRoute
    }
    function choose(value) {
        if (value === undefined || value === null)
            return
        QuickActionSettings.chooseLocale(value)
    }
}
