import QtQuick
import Varnel.App
import Varnel.Components

// The full-page text editor: the read-only preview of a profile's final configuration, a profile's
// text and an override script. The page stores nothing; its caller decides saving and leaving.
//
//   title, content              the initial title and text
//   failure                     why there is no text to show (a preview whose configuration could
//                               not be built): shown in place of the editor, which stays empty
//   languages                   ["yaml"], ["javascript"] or ["json"] (the first is highlighted)
//   titleEditable               the title field takes input: typing stops at titleLimit characters
//                               (a longer title given here is kept as it is), with a count beside it
//   supportRemoteDownload       the menu offers import from a URL or a file (not on read-only pages)
//   saveHandler(title, text)    run by the save button; null makes the page read-only
//   popHandler(title, text)     asked on back: true / false, or a thenable giving one; null: leave
//   close(result)               the caller closes the page, optionally with a result
//   text()                      the editor's current text
// Push it with Navigator.pushPage(component, { title, content, ... }); the route resolves with the
// value given to close().
CommonScaffold {
    id: page
    objectName: "editorPage"
    property string title
    property string content
    property string failure
    property var languages: ["yaml"]
    property bool titleEditable: false
    property int titleLimit: 20
    property bool supportRemoteDownload: false
    property var saveHandler: null
    property var popHandler: null
    readonly property bool readOnly: page.saveHandler === null || page.saveHandler === undefined
    readonly property alias codeEditor: codeEditor
    readonly property alias titleField: titleField
    readonly property bool canSave: !page.readOnly && (codeEditor.editor.modified || titleField.text !== page.title)

    function text() {
        return codeEditor.editor.text
    }
    function close(result) {
        Navigation.close(page, result)
    }
    function save() {
        if (page.canSave)
            page.saveHandler(titleField.text, codeEditor.editor.text)
    }
    function importFromUrl() {
        const nav = Navigation.of(page)
        if (!nav)
            return
        nav.showDialog(importDialog, {
            value: "",
            validator: (text) => importer.validateUrl(text),
            autovalidateMode: "onUserInteraction"
        }).then((url) => {
            if (typeof url === "string" && url !== "")
                importer.importUrl(url)
        })
    }

    function importFromFile() {
        importer.importFile()
    }

    appBar: Component {
        CommonAppBar {
            showBackButton: true
            onBackPressed: {
                const nav = Navigation.of(page)
                if (nav)
                    nav.back()
            }
            titleItem: titleField
            Row {
                spacing: 8
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                CommonIconButton {
                    objectName: "saveButton"
                    visible: !page.readOnly
                    icon: "save"
                    enabled: page.canSave
                    opacity: enabled ? 1 : 0.38
                    onPressed: page.save()
                }
                CommonPopupBox {
                    id: moreBox
                    objectName: "moreBox"
                    visible: page.failure === ""
                    width: 48
                    height: 48
                    popup: moreMenu
                    CommonIconButton {
                        objectName: "moreButton"
                        anchors.centerIn: parent
                        icon: "more_vert"
                        onPressed: moreBox.open()
                    }
                }
            }
        }
    }

    // The entries are built when the menu opens, so undo and redo show their state at that moment.
    Component {
        id: moreMenu
        CommonPopupMenu {
            items: {
                const e = codeEditor.editor
                const list = [
                    { label: AppLocalizations.search, icon: "search", onPressed: () => codeEditor.openFind() },
                    { label: AppLocalizations.undo, icon: "undo", onPressed: e.canUndo ? () => e.undo() : null },
                    { label: AppLocalizations.redo, icon: "redo", onPressed: e.canRedo ? () => e.redo() : null }
                ]
                if (page.supportRemoteDownload && !page.readOnly) {
                    list.push({ label: AppLocalizations.externalFetch, icon: "arrow_downward", subItems: [
                        { label: AppLocalizations.importUrl, icon: "link", onPressed: () => page.importFromUrl() },
                        { label: AppLocalizations.importFile, icon: "upload_file", onPressed: () => page.importFromFile() }
                    ] })
                }
                return list
            }
        }
    }
    Component {
        id: importDialog
        // The texts are bindings here, not values handed over at the opening: they follow a switch
        // of language while the dialog is open.
        InputDialog {
            title: AppLocalizations.import_
            labelText: AppLocalizations.url
            submitText: AppLocalizations.submit
        }
    }

    TextInput {
        id: titleField
        objectName: "titleField"
        font: Theme.titleLarge
        color: Theme.onSurface
        verticalAlignment: TextInput.AlignVCenter
        // The limit holds only for what is typed: a title the page is given (a script's name) is shown
        // and kept whole, and deleting from it is always possible. `maximumLength` would cut it.
        property string typedFrom: page.title
        onTextChanged: Qt.callLater(() => { titleField.typedFrom = titleField.text })
        onTextEdited: {
            if (titleField.text.length > page.titleLimit && titleField.text.length > titleField.typedFrom.length) {
                const cursor = Math.max(0, titleField.cursorPosition - (titleField.text.length - titleField.typedFrom.length))
                titleField.text = titleField.typedFrom
                titleField.cursorPosition = Math.min(cursor, titleField.text.length)
            } else {
                titleField.typedFrom = titleField.text
            }
        }
        rightPadding: titleCount.visible ? titleCount.width + 8 : 0
        readOnly: !page.titleEditable
        activeFocusOnPress: page.titleEditable
        selectByMouse: page.titleEditable
        selectionColor: Theme.alpha(Theme.primary, 102)
        clip: true
        text: page.title
        Text {
            textFormat: Text.PlainText
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            visible: titleField.text === ""
            text: AppLocalizations.unnamed
            font: Theme.titleLarge
            color: Theme.onSurfaceVariant
        }
        Text {
            id: titleCount
            objectName: "titleCount"
            visible: page.titleEditable
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: titleField.text.length + "/" + page.titleLimit
            textFormat: Text.PlainText
            font: Theme.labelMedium
            color: titleField.text.length > page.titleLimit ? Theme.error : Theme.onSurfaceVariant
        }
    }

    CommonPopScope {
        enabled: page.popHandler !== null && page.popHandler !== undefined
        popHandler: function() {
            return page.popHandler(titleField.text, codeEditor.editor.text)
        }
    }

    EditorImporter {
        id: importer
        onTextReady: (text) => codeEditor.editor.replaceAllText(text)
    }

    NullStatus {
        objectName: "editorFailure"
        anchors.fill: parent
        anchors.margins: 24
        visible: page.failure !== ""
        label: page.failure
        illustration: Component { DataEmptyIllustration {} }
    }

    CodeEditor {
        id: codeEditor
        objectName: "codeEditor"
        anchors.fill: parent
        visible: page.failure === ""
        text: page.failure === "" ? page.content : ""
        language: page.languages && page.languages.length ? page.languages[0] : ""
        readOnly: page.readOnly
        narrow: page.width <= 600
        Component.onCompleted: if (!page.readOnly) codeEditor.editor.forceActiveFocus()
    }
}
