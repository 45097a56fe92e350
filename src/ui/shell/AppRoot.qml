import QtQuick
import Varnel.Shell
import Varnel.App
import Varnel.Components

// The application frame: the 40 px title bar above the root navigator (pages pushed and dialogs opened
// over the client stay below the title bar), the first screen inside the navigator, and the short
// message card floating above everything. It reports its size to the layout containers, hands the
// component library its texts and quick-action settings, keeps the back block in the controller's
// state, binds Ctrl+W to back-or-exit and answers the controller's dialogs.
Item {
    id: root

    readonly property alias navigator: navigator
    readonly property alias header: header
    readonly property alias statusOverlay: statusOverlay
    readonly property alias firstScreen: firstScreen
    // Set by tests and the screenshot tool: one destination's page alone (by its label) instead of
    // the first screen, or any component.
    property string screenPage: ""
    property Component screenOverride: null

    StateValue { id: appSetting; name: "appSettingProvider" }
    StateValue { id: themeSetting; name: "themeSettingProvider" }

    function _reportSize() {
        if (root.width > 0 && root.height > 0)
            Shell.reportViewSize(root.width, root.height)
    }
    onWidthChanged: root._reportSize()
    onHeightChanged: root._reportSize()

    Component.onCompleted: {
        ComponentTexts.setTexts(Shell.componentTexts())
        Shell.refreshMaximized()
        root._reportSize()
    }

    Connections {
        target: AppLocalizations
        function onLanguageChanged() { ComponentTexts.setTexts(Shell.componentTexts()) }
    }

    // The quick actions of the rail read the theme mode and the language from here and ask through it.
    Binding {
        target: QuickActionSettings
        property: "themeMode"
        value: themeSetting.value ? themeSetting.value.themeMode : "system"
    }
    Binding {
        target: QuickActionSettings
        property: "locale"
        value: appSetting.value && appSetting.value.locale ? appSetting.value.locale : ""
    }
    Binding {
        target: QuickActionSettings
        property: "interfaceLanguage"
        value: AppLocalizations.localeName
    }
    // The theme quick menu's last entry opens the screen a module registers under "theme" (none: the
    // entry opens nothing). Its component is made when the entry is first chosen (the menu asks for
    // the view before it reads the page): compiling the theme screen and what it uses at start-up
    // would keep their types in memory for a page most sessions never open.
    property Component themePage: null
    Binding {
        target: QuickActionSettings
        property: "themePage"
        value: root.themePage
    }
    Connections {
        target: QuickActionSettings
        function onThemeViewRequested() {
            if (!root.themePage && Shell.pageUrl("theme") !== "")
                root.themePage = Qt.createComponent(Shell.pageUrl("theme"), Component.PreferSynchronous, root)
        }
        function onThemeModeRequested(mode) { Shell.setThemeMode(mode) }
        function onLocaleRequested(value) { Shell.setLocale(value) }
    }
    Connections {
        target: BackBlock
        function onBlockedChanged() { Shell.setBackBlocked(BackBlock.blocked) }
    }

    WindowHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    Navigator {
        id: navigator
        objectName: "rootNavigator"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        focus: true

        Loader {
            id: firstScreen
            anchors.fill: parent
            sourceComponent: root.screenPage !== "" ? singlePage
                                                    : root.screenOverride ? root.screenOverride : firstScreenComponent
        }
    }

    Component {
        id: singlePage
        Loader {
            readonly property string url: Shell.pageUrl(root.screenPage)
            source: url
            sourceComponent: url !== "" ? null : placeholderPage
        }
    }
    Component {
        id: placeholderPage
        PlaceholderPage { label: root.screenPage }
    }

    Component {
        id: firstScreenComponent
        FirstScreen {}
    }

    StatusOverlay {
        id: statusOverlay
        anchors.fill: parent
    }

    // The keyboard comes back to the navigator when what held it goes (a search field that closed, a
    // button that was replaced), so Escape still reaches the back chain without a click first.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const w = root.Window.window
            if (!w || !w.active)
                return
            // Held by nothing, or by a scope around the frame (the window's content): nothing of ours.
            let outside = !w.activeFocusItem
            for (let p = root; p && !outside; p = p.parent)
                outside = p === w.activeFocusItem
            if (outside)
                navigator.forceActiveFocus()
        }
    }

    // Anywhere in the window: back to the tray or out, as the settings say.
    Shortcut {
        sequence: "Ctrl+W"
        context: Qt.WindowShortcut
        onActivated: Shell.backOrExit()
    }

    // Any pointer movement over the window keeps drawing going.
    HoverHandler {
        onPointChanged: Shell.pointerHovered()
    }

    // The controller's dialogs by their files, each made the first time one is asked for (most
    // sessions see none; compiled with the frame, they and what they use would stay in memory).
    property var _dialogComponents: ({})
    function _dialog(file) {
        let c = root._dialogComponents[file]
        if (!c) {
            c = Qt.createComponent(file, Component.PreferSynchronous, root)
            root._dialogComponents[file] = c
        }
        return c
    }

    Connections {
        target: Shell
        function onMessageRequested(id, dialog) {
            const route = navigator.showDialog(root._dialog("MessageDialogContent.qml"),
                                               { request: dialog, dialogId: id })
            route.then(function(value) { Shell.finishDialog(id, value) })
        }
        function onPopToFirstRequested() {
            while (navigator.depth > 0)
                navigator.pop(undefined)
        }
        function onUpdatingMessagesRequested(id, messages) {
            const route = navigator.showDialog(root._dialog("UpdatingMessagesContent.qml"),
                                               { messages: messages })
            route.then(function(value) { Shell.finishDialog(id, value) })
        }
    }
}
