import QtQuick
import Varnel.App
import Varnel.Components
import Varnel.Profiles

// The override scripts: add one, edit its name and text in the editor page (JavaScript, import from a
// URL or a file), delete it. One script at a time is selected; back first drops the selection.
CommonScaffold {
    id: page
    objectName: "scriptsView"
    enabled: !cover.covered
    title: AppLocalizations.script
    CoverState { id: cover }
    readonly property alias scripts: scripts
    property var editorRoute: null

    function openEditor(title, text) {
        const nav = Navigation.of(page)
        if (!nav)
            return
        page.editorRoute = nav.pushPage(editorPage, {
            title: title,
            content: text,
            languages: ["javascript"],
            titleEditable: true,
            supportRemoteDownload: true,
            saveHandler: (t, body) => scripts.editorSave(t, body),
            popHandler: (t, body) => scripts.editorLeave(t, body)
        })
    }
    function closeEditor() {
        if (page.editorRoute)
            page.editorRoute.close(undefined)
        page.editorRoute = null
    }
    function askName(text) {
        const nav = Navigation.of(page)
        if (!nav)
            return
        nav.showDialog(nameDialog, {
            value: "",
            validator: (name) => scripts.nameError(name),
            autovalidateMode: "onUserInteraction"
        }).then((name) => {
            if (typeof name === "string" && name !== "")
                scripts.saveWithName(name, text)
        })
    }

    ScriptListModel {
        id: scripts
        onOpenEditorRequested: (title, text) => page.openEditor(title, text)
        onNameRequested: (text) => page.askName(text)
        onEditorCloseRequested: page.closeEditor()
        onEditorDiscardRequested: page.closeEditor()
    }
    Component {
        id: editorPage
        EditorPage {}
    }
    // The texts are bindings here, not values handed over at the opening: they follow a switch of
    // language while the dialog is open.
    Component {
        id: nameDialog
        InputDialog {
            title: AppLocalizations.save
            hintText: AppLocalizations.pleaseEnterScriptName
            submitText: AppLocalizations.submit
        }
    }
    CommonPopScope {
        popHandler: function() { return !scripts.clearSelection() }
    }

    actions: [
        Row {
            spacing: 8
            CommonIconButton {
                objectName: "deleteScriptButton"
                visible: scripts.selectedId !== ""
                icon: "delete"
                filledTonal: true
                compact: true
                onPressed: scripts.deleteSelected()
            }
            CommonFilledButton {
                objectName: "editScriptButton"
                visible: scripts.selectedId !== ""
                compact: true
                text: AppLocalizations.edit
                onPressed: scripts.openEditor(scripts.selectedId)
            }
            CommonFilledButton {
                objectName: "addScriptButton"
                visible: scripts.selectedId === ""
                compact: true
                tonal: true
                text: AppLocalizations.add
                onPressed: scripts.openEditor("")
            }
        }
    ]

    NullStatus {
        objectName: "emptyScripts"
        anchors.fill: parent
        visible: scripts.count === 0
        label: AppLocalizations.nullTip(AppLocalizations.script)
        illustration: Component { ScriptEmptyIllustration {} }
    }
    ListView {
        id: list
        objectName: "scriptList"
        anchors.fill: parent
        visible: scripts.count > 0
        topMargin: 16
        bottomMargin: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: scripts
        delegate: CommonSelectedListItem {
            id: row
            required property string scriptId
            required property string label
            required isSelected
            width: list.width
            title: row.label
            onPressed: scripts.toggleSelected(row.scriptId)
            onSelected: scripts.toggleSelected(row.scriptId)
        }
    }
}
