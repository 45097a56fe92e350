import QtQuick
import Varnel.App
import Varnel.Components

// The add-profile chooser ("Node Import"): a QR code from an image, a profile file, or a subscription
// URL / share link typed into a dialog. The controller imports; the chooser closes once an import
// starts (the page's busy flag), and stays open when the user cancels a dialog.
AdaptiveSheetScaffold {
    id: sheet
    objectName: "addProfileView"
    title: sheet.copyText("nodeImport")

    function copyText(name) {
        return AppLocalizations.localeName, App.profiles.text(name)
    }
    function close() {
        Navigation.close(sheet)
    }
    function openUrlDialog() {
        const nav = Navigation.of(sheet)
        if (!nav)
            return
        nav.showDialog(urlDialog, {
            title: sheet.copyText("importLink"),
            value: "",
            labelText: AppLocalizations.url,
            validator: (text) => App.profiles.validateImportInput(text),
            autovalidateMode: "onUnfocus",
            submitText: AppLocalizations.submit
        }).then((text) => {
            if (typeof text !== "string" || text.trim() === "")
                return
            sheet.close()
            App.profiles.addFromText(text)
        })
    }

    StateValue {
        name: "loadingProvider"
        key: "profiles"
        onValueChanged: if (value === true) sheet.close()
    }
    Component {
        id: urlDialog
        InputDialog {}
    }

    Column {
        width: parent ? parent.width : 360
        ListItem {
            objectName: "addByQrCode"
            width: parent.width
            leading: Component { Icon { name: "qr_code"; color: Theme.onSurfaceVariant } }
            title: AppLocalizations.qrcode
            subtitle: sheet.copyText("qrCodeSubtitle")
            onTap: App.profiles.addFromQrCode()
        }
        ListItem {
            objectName: "addByFile"
            width: parent.width
            leading: Component { Icon { name: "upload_file"; color: Theme.onSurfaceVariant } }
            title: AppLocalizations.file
            subtitle: sheet.copyText("fileSubtitle")
            onTap: App.profiles.addFromFile()
        }
        ListItem {
            objectName: "addByUrl"
            width: parent.width
            leading: Component { Icon { name: "cloud_download"; color: Theme.onSurfaceVariant } }
            title: AppLocalizations.url
            subtitle: sheet.copyText("urlSubtitle")
            onTap: sheet.openUrlDialog()
        }
    }
}
