import QtQuick
import Varnel.App
import Varnel.Components

// The edit sheet of one profile: its name and, for a subscription, the URL, the automatic update and
// its interval; the profile file's size and age with Edit (the text in the editor page, checked by the
// core) and Upload. Nothing is stored before Save; leaving with new text asks first.
AdaptiveSheetScaffold {
    id: sheet
    objectName: "editProfileView"
    property string profileId
    readonly property alias model: edit
    property var editorRoute: null
    title: AppLocalizations.edit + AppLocalizations.profile

    function openEditor(title, content) {
        const nav = Navigation.of(sheet)
        if (!nav)
            return
        sheet.editorRoute = nav.pushPage(editorPage, {
            title: title,
            content: content,
            languages: ["yaml"],
            saveHandler: (t, text) => edit.editorSave(text),
            popHandler: (t, text) => edit.editorLeave(t, text)
        })
    }
    function closeEditor(result) {
        if (sheet.editorRoute)
            sheet.editorRoute.close(result)
        sheet.editorRoute = null
    }

    ProfileEditModel {
        id: edit
        profileId: sheet.profileId
        onCloseRequested: Navigation.close(sheet)
        onOpenEditorRequested: (title, content) => sheet.openEditor(title, content)
        onEditorCloseRequested: (text) => sheet.closeEditor(text)
        onEditorDiscardRequested: sheet.closeEditor(undefined)
    }
    CommonPopScope {
        popHandler: function() { return edit.leave() }
    }
    Component {
        id: editorPage
        EditorPage {}
    }

    // As a page or side sheet the body is the view's height and the form scrolls inside it, Save
    // staying at the view's bottom; a bottom sheet is as high as the form and scrolls as a whole.
    Item {
        width: parent ? parent.width : 360
        implicitHeight: form.implicitHeight + 88
        height: sheet.isBottomSheet || !parent ? implicitHeight : parent.height

        Flickable {
            id: scroller
            anchors.fill: parent
            contentHeight: form.implicitHeight + 88
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: form
                x: 16
                y: 16
                width: scroller.width - 32
                spacing: 24

                OutlinedTextField {
                    objectName: "nameField"
                    width: parent.width
                    labelText: AppLocalizations.name
                    text: edit.label
                    errorText: edit.labelError
                    onEdited: edit.label = text
                }
                OutlinedTextField {
                    objectName: "urlField"
                    visible: edit.hasUrl
                    width: parent.width
                    labelText: AppLocalizations.url
                    minLines: 1
                    maxLines: 5
                    text: edit.url
                    errorText: edit.urlError
                    input.inputMethodHints: Qt.ImhUrlCharactersOnly
                    onEdited: edit.url = text
                }
                ListItem {
                    objectName: "autoUpdateRow"
                    visible: edit.hasUrl
                    width: parent.width
                    leftPadding: 0
                    title: AppLocalizations.autoUpdate
                    delegate: SwitchDelegate {
                        value: edit.autoUpdate
                        onChanged: (value) => edit.autoUpdate = value
                    }
                }
                OutlinedTextField {
                    objectName: "intervalField"
                    visible: edit.hasUrl && edit.autoUpdate
                    width: parent.width
                    labelText: AppLocalizations.autoUpdateInterval
                    text: edit.interval
                    errorText: edit.intervalError
                    input.inputMethodHints: Qt.ImhDigitsOnly
                    onEdited: edit.interval = text
                }
                Column {
                    objectName: "fileRow"
                    width: parent.width
                    spacing: 8
                    visible: edit.hasFileInfo
                    opacity: edit.hasFileInfo ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 200 } }
                    Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.profile
                        font: Theme.bodyLarge
                        color: Theme.onSurface
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "fileInfo"
                        width: parent.width
                        elide: Text.ElideRight
                        text: edit.fileInfoText
                        font: Theme.bodyMedium
                        color: Theme.onSurfaceVariant
                    }
                    Row {
                        spacing: 8
                        CommonChip {
                            objectName: "editChip"
                            label: AppLocalizations.edit
                            avatar: "edit"
                            onPressed: edit.editText()
                        }
                        CommonChip {
                            objectName: "uploadChip"
                            label: AppLocalizations.upload
                            avatar: "upload"
                            onPressed: edit.uploadFile()
                        }
                    }
                }
            }
        }

        CommonFloatingActionButton {
            objectName: "editSaveButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            icon: "save"
            label: AppLocalizations.save
            enabled: !edit.busy
            onPressed: edit.save()
        }
    }
}
