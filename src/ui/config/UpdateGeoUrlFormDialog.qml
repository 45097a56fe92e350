import QtQuick
import Varnel.App
import Varnel.Components

// The download address of one geo file: Submit gives back the text as typed (an empty text does
// nothing), Reset the default address (offered while the text differs from it), a dismissal nothing.
CommonDialog {
    id: dialog
    objectName: "updateGeoUrlDialog"
    property string url
    property var defaultUrl: null
    readonly property bool canReset: dialog.defaultUrl !== null && dialog.defaultUrl !== undefined
                                     && dialog.defaultUrl !== "" && field.text !== dialog.defaultUrl

    function handleUpdate() {
        if (field.text === "")
            return false
        Navigation.close(dialog, field.text)
        return true
    }
    function handleReset() {
        Navigation.close(dialog, dialog.defaultUrl)
    }

    OutlinedTextField {
        id: field
        objectName: "urlField"
        width: dialog.contentWidth
        text: dialog.url
        minLines: 1
        maxLines: 5
        submitOnEnter: true
        onSubmitted: dialog.handleUpdate()
    }

    actions: [
        CommonTextButton {
            objectName: "resetButton"
            visible: dialog.canReset
            text: AppLocalizations.reset
            onPressed: dialog.handleReset()
        },
        CommonTextButton {
            objectName: "submitButton"
            text: AppLocalizations.submit
            onPressed: dialog.handleUpdate()
        }
    ]
}
