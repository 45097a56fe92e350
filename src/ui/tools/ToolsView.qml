import QtQuick
import Varnel.App
import Varnel.Components
import Varnel.Shell

// The tools page.
CommonScaffold {
    id: page
    objectName: "toolsPage"
    title: AppLocalizations.localeName, Shell.pageLabelText("tools")
}
