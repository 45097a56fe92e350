import QtQuick
import QtQuick.Controls
import Varnel.App
import Varnel.Components

// The client's code editor: the editor control (line numbers, fold column, highlighting, undo), its
// scroll bars, the find bar above it and the selection toolbar. Used by EditorPage for profile texts
// and by the override screen for scripts.
//
//   text        the initial text (setting it starts over: no undo step, not modified)
//   language    "yaml", "javascript" or "json" (anything else: plain text)
//   readOnly    no edits, no caret; selecting, copying and finding still work
//   narrow      the find bar in its narrow form (two rows)
//   editor      the CodeEditorItem: editor.text (the current text; read when needed, do not bind),
//               editor.modified, canUndo, canRedo, undo(), redo(), replaceAllText(t) (one undo step)
//   openFind() / closeFind()
Item {
    id: root
    property string text
    property string language: "yaml"
    property bool readOnly: false
    property bool narrow: false
    readonly property alias editor: editorItem
    readonly property alias findPanel: findPanel

    function openFind() {
        editorItem.findOpen = true
        findPanel.focusTerm()
    }
    function closeFind() {
        editorItem.findOpen = false
        editorItem.forceActiveFocus()
    }

    onTextChanged: editorItem.text = root.text
    Component.onCompleted: editorItem.text = root.text

    FindPanel {
        id: findPanel
        objectName: "findPanel"
        width: root.width
        editor: editorItem
        narrow: root.narrow
        onCloseRequested: root.closeFind()
    }

    Item {
        id: area
        y: findPanel.height
        width: root.width
        height: Math.max(0, root.height - findPanel.height)
        clip: true

        CodeEditorItem {
            id: editorItem
            objectName: "codeEditorItem"
            anchors.fill: parent
            language: root.language
            readOnly: root.readOnly
            // The highlighting is the light one in both themes, with the palette's own background, so
            // the colours of a configuration read the same whatever the client's mode.
            dark: false
            font.family: Theme.monoFamily
            font.pixelSize: Math.round(Theme.ap(16))
            rightPadding: 16
            foldColumnWidth: 20
            selectionColor: Theme.alpha(Theme.primary, 70)
            cursorColor: Theme.primary
            noneText: AppLocalizations.none
            onFindRequested: root.openFind()
            Keys.onEscapePressed: (event) => {
                if (editorItem.findOpen) {
                    root.closeFind()
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
        }

        ThemedScrollBar {
            id: vbar
            objectName: "verticalScrollBar"
            orientation: Qt.Vertical
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: hbar.visible ? hbar.top : parent.bottom
            thumbVisibility: editorItem.contentHeight > area.height * 3
            visible: editorItem.contentHeight > area.height
            size: editorItem.contentHeight > 0 ? Math.min(1, area.height / editorItem.contentHeight) : 1
            position: editorItem.contentHeight > 0 ? editorItem.contentY / editorItem.contentHeight : 0
            active: editorItem.contentHeight > area.height
            onPositionChanged: if (vbar.pressed) editorItem.contentY = vbar.position * editorItem.contentHeight
        }
        ThemedScrollBar {
            id: hbar
            objectName: "horizontalScrollBar"
            orientation: Qt.Horizontal
            anchors.left: parent.left
            anchors.leftMargin: editorItem.gutterWidth
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: editorItem.contentWidth > area.width + 1
            size: editorItem.contentWidth > 0 ? Math.min(1, area.width / editorItem.contentWidth) : 1
            position: editorItem.contentWidth > 0 ? editorItem.contentX / editorItem.contentWidth : 0
            active: visible
            onPositionChanged: if (hbar.pressed) editorItem.contentX = hbar.position * editorItem.contentWidth
        }

        SelectionToolbar {
            id: toolbar
            objectName: "selectionToolbar"
            editor: editorItem
            visible: editorItem.menuVisible
            // Above the anchor, inside the editor's area.
            x: Math.max(4, Math.min(area.width - toolbar.width - 4, editorItem.menuAnchor.x - toolbar.width / 2))
            y: editorItem.menuAnchor.y - toolbar.height - 8 >= 0 ? editorItem.menuAnchor.y - toolbar.height - 8
                                                                  : editorItem.menuAnchor.y + editorItem.lineHeight + 8
        }
    }
}
