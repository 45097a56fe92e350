import QtQuick
import Varnel.App
import Varnel.Components

// The editor's find bar: the term with its case ("Aa") and regular-expression (".*") toggles, the
// result ("2/3" or "none"), previous, next and close. One row on wide windows; on narrow ones the
// buttons above the term. Zero high while the find model is closed; Enter in the term goes to the
// next match and keeps the focus there.
Rectangle {
    id: panel
    property CodeEditorItem editor: null
    property bool narrow: false
    readonly property bool open: panel.editor !== null && panel.editor.findOpen
    readonly property real fieldHeight: Math.ceil(Theme.bodyMediumHeight) + 16
    readonly property TextInput termInput: panel.narrow ? narrowInput.input : wideInput.input
    signal closeRequested()

    function focusTerm() {
        panel.termInput.forceActiveFocus()
        panel.termInput.selectAll()
    }

    color: Theme.surface
    height: panel.open ? (panel.narrow ? 104 + 8 : 52 + 8) : 0
    visible: panel.open
    clip: true

    component SearchInput: Row {
        id: searchInput
        required property var host
        property real fieldWidth: 120
        readonly property alias input: term
        spacing: 8
        Rectangle {
            width: Math.max(60, searchInput.fieldWidth)
            height: searchInput.host.fieldHeight
            radius: 4
            color: "transparent"
            border.width: term.activeFocus ? 2 : 1
            border.color: term.activeFocus ? Theme.primary : Theme.outline
            TextInput {
                id: term
                objectName: "findTerm"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                verticalAlignment: TextInput.AlignVCenter
                font: Theme.bodyMedium
                color: Theme.onSurface
                selectionColor: Theme.alpha(Theme.primary, 102)
                selectedTextColor: Theme.onSurface
                selectByMouse: true
                clip: true
                text: searchInput.host.editor ? searchInput.host.editor.findTerm : ""
                onTextEdited: searchInput.host.editor.findTerm = term.text
                Keys.onReturnPressed: searchInput.host.editor.findNext()
                Keys.onEnterPressed: searchInput.host.editor.findNext()
                Keys.onEscapePressed: searchInput.host.closeRequested()
            }
        }
        ToggleButton {
            objectName: "caseToggle"
            label: "Aa"
            checked: searchInput.host.editor ? searchInput.host.editor.findCaseSensitive : false
            onToggled: searchInput.host.editor.findCaseSensitive = !searchInput.host.editor.findCaseSensitive
        }
        ToggleButton {
            objectName: "regexToggle"
            label: ".*"
            checked: searchInput.host.editor ? searchInput.host.editor.findRegex : false
            onToggled: searchInput.host.editor.findRegex = !searchInput.host.editor.findRegex
        }
        Item { width: 4; height: 1 }
    }

    component ToggleButton: Rectangle {
        id: toggle
        property string label
        property bool checked: false
        signal toggled()
        width: 28
        height: 28
        radius: 14
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: toggle.checked ? Theme.secondaryContainer
                              : (hover.hovered ? Theme.alpha(Theme.onSurface, 20) : "transparent")
        Text {
            anchors.centerIn: parent
            text: toggle.label
            font: Theme.bodySmall
            color: toggle.checked ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
        }
        HoverHandler {
            id: hover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler { onTapped: toggle.toggled() }
    }

    component Buttons: Row {
        id: buttonRow
        required property var host
        spacing: 2
        Text {
            objectName: "findResult"
            anchors.verticalCenter: parent.verticalCenter
            text: buttonRow.host.editor ? buttonRow.host.editor.findResultText : ""
            font: Theme.bodyMedium
            color: Theme.onSurface
            rightPadding: 10
        }
        CommonMinIconButtonTheme {
            anchors.verticalCenter: parent.verticalCenter
            width: buttons.width
            height: buttons.height
            Row {
                id: buttons
                spacing: 2
                CommonIconButton {
                    objectName: "findPrevious"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "keyboard_arrow_up"
                    compact: true
                    enabled: buttonRow.host.editor !== null && buttonRow.host.editor.matchIndex >= 0
                    opacity: enabled ? 1 : 0.38
                    onPressed: buttonRow.host.editor.findPrevious()
                }
                CommonIconButton {
                    objectName: "findNext"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "keyboard_arrow_down"
                    compact: true
                    enabled: buttonRow.host.editor !== null && buttonRow.host.editor.matchIndex >= 0
                    opacity: enabled ? 1 : 0.38
                    onPressed: buttonRow.host.editor.findNext()
                }
                Item { width: 2; height: 1 }
                Rectangle {
                    objectName: "findClose"
                    width: 28
                    height: 28
                    radius: 14
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.secondaryContainer
                    Icon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 16
                        color: Theme.onSecondaryContainer
                    }
                    TapHandler { onTapped: buttonRow.host.closeRequested() }
                }
            }
        }
    }

    Item {
        x: 16
        y: 12
        width: panel.width - 32
        height: Math.max(0, panel.height - 12 - 8 - 12)

        // Wide: one row, the input at most 360 wide, the result and buttons at the right.
        Item {
            visible: !panel.narrow
            anchors.fill: parent
            SearchInput {
                id: wideInput
                host: panel
                anchors.verticalCenter: parent.verticalCenter
                fieldWidth: Math.min(360, parent.width - wideButtons.width - 12 - 2 * 28 - 3 * 8 - 4)
            }
            Buttons {
                id: wideButtons
                host: panel
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        // Narrow: the buttons, then the input below them.
        Column {
            visible: panel.narrow
            width: parent.width
            spacing: 4
            Item {
                width: parent.width
                height: 40
                Buttons {
                    host: panel
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            SearchInput {
                id: narrowInput
                host: panel
                fieldWidth: parent.width - 2 * 28 - 3 * 8 - 4
            }
        }
    }
}
