import QtQuick
import Varnel.App
import Varnel.Components

// The WebDAV account: address, account and password, checked on Save. Opened on stored settings it
// also offers Delete, which asks first; once the account is gone the dialog closes by itself.
CommonDialog {
    id: dialog
    objectName: "webDavForm"
    readonly property alias form: form

    title: AppLocalizations.webDAVConfiguration

    WebDavForm {
        id: form
        Component.onCompleted: form.load()
    }
    StateValue {
        id: davSetting
        name: "davSettingProvider"
        onValueChanged: {
            if (form.editing && (davSetting.value === null || davSetting.value === undefined))
                Navigation.close(dialog, undefined)
        }
    }

    Column {
        width: 300
        spacing: 16

        Row {
            width: parent.width
            spacing: 12
            Icon { name: "link"; y: 24 }
            Column {
                width: parent.width - 36
                spacing: 4
                OutlinedTextField {
                    objectName: "addressField"
                    width: parent.width
                    labelText: AppLocalizations.address
                    maxLines: 5
                    text: form.uri
                    errorText: form.uriError
                    onEdited: form.uri = text
                }
                Text {
                    textFormat: Text.PlainText
                    x: 16
                    width: parent.width - 16
                    text: AppLocalizations.addressHelp
                    font: Theme.bodySmall
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
        }
        Row {
            width: parent.width
            spacing: 12
            Icon { name: "account_circle"; y: 24 }
            OutlinedTextField {
                objectName: "accountField"
                width: parent.width - 36
                labelText: AppLocalizations.account
                text: form.user
                errorText: form.userError
                onEdited: form.user = text
            }
        }
        Row {
            width: parent.width
            spacing: 12
            Icon { name: "key"; y: 24 }
            PasswordField {
                objectName: "passwordField"
                width: parent.width - 36
                labelText: AppLocalizations.password
                text: form.password
                errorText: form.passwordError
                onEdited: form.password = text
            }
        }
    }

    actions: [
        CommonTextButton {
            objectName: "deleteButton"
            visible: form.editing
            text: AppLocalizations.delete_
            onPressed: App.tools.deleteWebDav()
        },
        CommonTextButton {
            objectName: "saveButton"
            text: AppLocalizations.save
            onPressed: {
                if (form.submit())
                    Navigation.close(dialog, true)
            }
        }
    ]
}
