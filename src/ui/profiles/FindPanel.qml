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
            textFormat: Text.PlainText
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

    // Previous, next (icons of 16, 2 apart), a 2 gap, then the filled-tonal close button.
    component Buttons: Row {
        id: buttonRow
        required property var host
        spacing: 2
        MiniButton {
            objectName: "findPrevious"
            icon: "keyboard_arrow_up"
            enabled: buttonRow.host.editor !== null && buttonRow.host.editor.matchIndex >= 0
            onPressed: buttonRow.host.editor.findPrevious()
        }
        MiniButton {
            objectName: "findNext"
            icon: "keyboard_arrow_down"
            enabled: buttonRow.host.editor !== null && buttonRow.host.editor.matchIndex >= 0
            onPressed: buttonRow.host.editor.findNext()
        }
        Item { width: 2; height: 1 }
        MiniButton {
            objectName: "findClose"
            icon: "close"
            tonal: true
            onPressed: buttonRow.host.closeRequested()
        }
    }

    component MiniButton: Rectangle {
        id: mini
        property string icon
        property bool tonal: false
        signal pressed()
        width: 28
        height: 28
        radius: 14
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        opacity: mini.enabled ? 1 : 0.38
        color: mini.tonal ? Theme.secondaryContainer
                          : (miniHover.hovered && mini.enabled ? Theme.alpha(Theme.onSurface, 20) : "transparent")
        Icon {
            anchors.centerIn: parent
            name: mini.icon
            size: 16
            color: mini.tonal ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
        }
        HoverHandler {
            id: miniHover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            enabled: mini.enabled
            onTapped: mini.pressed()
        }
    }

    component ResultText: Text {
        textFormat: Text.PlainText
        required property var host
        objectName: "findResult"
        text: host.editor ? host.editor.findResultText : ""
        font: Theme.bodyMedium
        color: Theme.onSurface
    }

    Item {
        x: 16
        y: 12
        width: panel.width - 32
        height: Math.max(0, panel.height - 12 - 8 - 12)

        // Wide: the input (at most 360 wide), a 12 gap and the result; the buttons at the right.
        Item {
            visible: !panel.narrow
            anchors.fill: parent
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                SearchInput {
                    id: wideInput
                    host: panel
                    anchors.verticalCenter: parent.verticalCenter
                    fieldWidth: Math.min(360, panel.width - 32 - wideButtons.width - 12 - 60 - 2 * 28 - 3 * 8 - 4)
                }
                ResultText {
                    host: panel
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Buttons {
                id: wideButtons
                host: panel
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        // Narrow: the result and the buttons, then the input below them.
        Column {
            visible: panel.narrow
            width: parent.width
            spacing: 4
            Item {
                width: parent.width
                height: 40
                ResultText {
                    host: panel
                    anchors.verticalCenter: parent.verticalCenter
                }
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
