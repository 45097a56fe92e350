import QtQuick
import Varnel.App
import Varnel.Components

// The system-proxy tile's sheet: the switch and the bypass list, the same rows as on the network page.
AdaptiveSheetScaffold {
    objectName: "systemProxySheet"
    title: AppLocalizations.systemProxy
    SettingsRows {
        SystemProxyItem {}
        BypassDomainItem {}
    }
}
